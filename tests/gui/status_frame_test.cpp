/*
 * Feeds transfer events and operation log messages to the status window and checks the tree rows
 * that result. Events enter through OdetteInterface() and SysWatch(), and Deliver() has to run
 * before the rows show them. One connection can appear in several places at once: below the live
 * connections, below its partner's job and below the time. The fixture opens a frame for each
 * test, and one test closes it and opens another to compare the replayed protocol with the live
 * rows. The last test checks the arithmetic of the progress bar without a window.
 */
#include "common/transfer/file_info.h"
#include "gui/status/status_frame.h"
#include "gui/support/gui_fixture.h"
#include "platform/clock.h"
#include "platform/format.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Holds the frame under test and plays a file transfer in two halves, SendHalf() and Finish(), so
// that a test can look at the rows or interfere in between.
class StatusFrameTest : public GuiTest {
protected:
    StatusFrameTest() { OpenFrame(); }

    // Also serves to open a second frame within a test. The progress callback is set before
    // Start(), because the text it collects is reported while the start runs.
    void OpenFrame() {
        frame_ = std::make_unique<StatusFrame>();
        frame_->onStartProgress = [this](const std::string& text) { startProgress_.push_back(text); };
        frame_->resize(900, 700);
        frame_->RegisterStartup();
        Start();
    }

    TreeListModel& Model() { return frame_->Model(); }
    StatusRows& Rows() { return frame_->Rows(); }
    // Looks the node up afresh and gives null while the partner has no row, so tests assert on it
    // before they use it.
    const TreeRow* PartnerNode() { return Child(Model(), Rows().Partner(), "Werk"); }
    std::vector<std::string> JobMessages(const TreeRow& node) {
        EXPECT_EQ(node.Children().size(), 1U);
        return node.Children().empty() ? std::vector<std::string>{} : Texts(Model(), *node.Children().front());
    }
    // Reads the first mark of the row, the one that shows the state of a job.
    Ico Mark(const TreeRow& row) const { return row.Content().marks[0]; }

    /// A job's connection that sends a file, stopped while the file is half sent.
    ConnectionId SendHalf(TGPID job) {
        const ConnectionId line = Connect(job, partner_.keyCode);
        OdetteInterface().BeginSession(line);
        OdetteInterface().StartSendingFile(line, file_, 128);
        OdetteInterface().AcceptSendingFile(line, true);
        // This is half of the 1,000,000 bytes in file_, which puts a bar of 200 steps at 100.
        OdetteInterface().TransmissionStatus(line, 500'000);
        Deliver();
        return line;
    }

    // Ends the transfer as a successful one: the file ends, its receipt arrives, the session ends
    // without error and the connection closes. The line must come from SendHalf().
    void Finish(ConnectionId line) {
        OdetteInterface().EndSendingFile(line, true);
        // The number 9, the size and the name ORDERS repeat the values in file_, so the receipt
        // fits the file that was sent.
        OdetteInterface().ReceivingEERP(line, {"orders.edi", 9, Now(), file_.size, "ORDERS"});
        OdetteInterface().InternalError(line, "", ErrorClass::Hint, InternalErrors::EndNoError);
        OdetteInterface().ConnectionClosed(line, true);
        Deliver();
    }

    // Shared by all transfers of a test, so jobs in the same test differ by their job ID and
    // connection, not by their file.
    const TFileInfo file_{.name = "orders.edi", .vName = "ORDERS", .dateTime = Now(), .size = 1'000'000, .fileId = 9};
    std::vector<std::string> startProgress_; ///< what the frame told the start's progress display
    std::unique_ptr<StatusFrame> frame_;
};

TEST_F(StatusFrameTest, ATransferShowsLiveThenWithItsReceiptAndAgainAfterARestart) {
    // The ID is above 4,294,967,295 and would be damaged if any step kept only 32 bits of it.
    const TGPID job = 5'000'000'001;
    const ConnectionId line = SendHalf(job);

    // Live: the connection below "Status" with its bar, the job below its partner and below the time.
    ASSERT_EQ(Rows().LiveConnect().Children().size(), 1U);
    // The references to this row and to the job and time rows are used again after Finish(), so
    // the end of the transfer has to update these rows in place. They end with the frame.
    const TreeRow& live = *Rows().LiveConnect().Children().front();
    EXPECT_THAT(Text(Model(), live), AllOf(StartsWith("Werk | ["), HasSubstr("Sending: ORDERS, ")));
    ASSERT_TRUE(live.Content().progress[2]);
    EXPECT_EQ(live.Content().progress[2]->position, 100);
    EXPECT_EQ(live.Content().progress[2]->maximum, 200);

    ASSERT_NE(PartnerNode(), nullptr);
    const TreeRow& jobRow = *PartnerNode()->Children().front();
    EXPECT_EQ(Mark(jobRow), Ico::active);
    EXPECT_THAT(Texts(Model(), jobRow),
                ElementsAre(StartsWith("Outgoing to: 127.0.0.9"), StartsWith("Connection established"),
                            AllOf(StartsWith("Sending file | ORDERS ( "), HasSubstr("Local file name: orders.edi"))));
    ASSERT_EQ(Rows().Time().Children().size(), 1U);
    const TreeRow& timeRow = *Rows().Time().Children().front();
    EXPECT_THAT(Text(Model(), timeRow), EndsWith("| Werk | 0 in / 0 out"));
    // The file row below the time row is a clone: it shows the same bar.
    ASSERT_TRUE(timeRow.Children().back()->Content().progress[2]);
    EXPECT_EQ(timeRow.Children().back()->Content().progress[2]->position, 100);
    Screenshot(*frame_, "status-live");

    Finish(line);
    // A copy of the texts, which outlives the frame and can be compared with the replay after the
    // restart.
    const std::vector<std::string> done = Texts(Model(), jobRow);
    EXPECT_THAT(done, Contains(StartsWith("Out: Success | ORDERS")));
    EXPECT_THAT(done, Contains(StartsWith("EERP: In | Confirmation received for file \"ORDERS\"")));
    EXPECT_THAT(done, Contains(StartsWith("Connection closed")));
    EXPECT_EQ(Mark(jobRow), Ico::ok);
    EXPECT_THAT(Text(Model(), timeRow), HasSubstr("0 in / 1 out"));
    // The file row is third, after the two connection messages. It is no longer the last one, as
    // the end of the transfer has added rows.
    EXPECT_FALSE(timeRow.Children()[2]->Content().progress[2]) << "the bar goes with the end of the file";
    EXPECT_THAT(Text(Model(), live), HasSubstr("Connection closed"));
    frame_->View().expandAll();
    Screenshot(*frame_, "status-done");

    // The closed connection's row goes after 30 ticks.
    for (int tick = 0; tick < 29; ++tick)
        frame_->CleanUp();
    EXPECT_EQ(Rows().LiveConnect().Children().size(), 1U);
    frame_->CleanUp();
    EXPECT_THAT(Rows().LiveConnect().Children(), IsEmpty());

    // The old frame goes before the reopening, and the texts of its start are cleared, so what is
    // collected next belongs to the second start alone.
    frame_.reset();
    Reopen();
    startProgress_.clear();
    OpenFrame();
    EXPECT_THAT(startProgress_, ElementsAre("Reading protocol...")) << "the splash says why the start waits";
    ASSERT_NE(PartnerNode(), nullptr);
    ASSERT_EQ(PartnerNode()->Children().size(), 1U);
    // The replay words the end of the connection as the protocol has kept it.
    std::vector<std::string> replayed = Texts(Model(), *PartnerNode()->Children().front());
    ASSERT_EQ(replayed.size(), done.size());
    // The last row, with the end of the connection, is left out of the comparison because its
    // wording may differ.
    EXPECT_EQ(std::vector(replayed.begin(), replayed.end() - 1), std::vector(done.begin(), done.end() - 1));
    EXPECT_EQ(Mark(*PartnerNode()->Children().front()), Ico::ok);
    EXPECT_EQ(Rows().Time().Children().size(), 1U);
    EXPECT_THAT(Rows().LiveConnect().Children(), IsEmpty());

    // While a replay holds the model in a reset, no key or click reaches rows that it may remove meanwhile.
    Model().BeginUpdate();
    EXPECT_FALSE(frame_->View().isEnabled());
    Model().EndUpdate();
    EXPECT_TRUE(frame_->View().isEnabled());
}

TEST_F(StatusFrameTest, JobsAreToldApartByAllOfTheirIdAndAnUnknownCallerMovesToItsPartner) {
    // Two ids with the same low half.
    Finish(SendHalf(0x1'0000'0007));
    // Both IDs end in the 32 bits 0x00000007. A key cut to that half would put the two transfers
    // into one job row instead of two.
    Finish(SendHalf(0x2'0000'0007));
    ASSERT_NE(PartnerNode(), nullptr);
    EXPECT_EQ(PartnerNode()->Children().size(), 2U);
    EXPECT_EQ(Rows().Time().Children().size(), 2U);

    // The call comes in with an empty partner key, so there is nothing yet to file it under.
    const ConnectionId call = Connect(77, "", true);
    Deliver();
    const TreeRow* unknown = Child(Model(), Rows().Partner(), "Connection from unkown party");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(Rows().Partner().Children().front().get(), unknown) << "the unknown party comes first";
    EXPECT_THAT(Texts(Model(), *unknown->Children().front()),
                ElementsAre(StartsWith("Incoming OFTP/TCP connection from: 127.0.0.9")));
    EXPECT_THAT(Text(Model(), *Rows().LiveConnect().Children().back()), StartsWith("Connection from: |"));

    // The key arrives only now. The job has to move from the unknown node to the partner, as its
    // third job, and the emptied node has to disappear. The node is therefore looked up by its
    // text again, not through the old pointer.
    OdetteInterface().SetParams(call, {.name = "Werk", .keyCode = partner_.keyCode});
    OdetteInterface().BeginSession(call);
    Deliver();
    EXPECT_EQ(Child(Model(), Rows().Partner(), "Connection from unkown party"), nullptr);
    EXPECT_EQ(PartnerNode()->Children().size(), 3U);
    EXPECT_THAT(Text(Model(), *Rows().LiveConnect().Children().back()), StartsWith("Werk |"));
}

TEST_F(StatusFrameTest, AJoinedOrDroppedJobLeavesNoRowsBehindForItsLateEvents) {
    const ConnectionId first = SendHalf(7);
    const ConnectionId second = SendHalf(8);
    OdetteInterface().JoinJobs(partner_.keyCode, 8, 7);
    Deliver();
    ASSERT_EQ(PartnerNode()->Children().size(), 1U);
    // Each half-sent transfer has three rows: the outgoing call, the established connection and
    // the file. Joining the jobs must keep all six.
    EXPECT_EQ(PartnerNode()->Children().front()->Children().size(), 6U) << "the old job's rows went to the new one";
    EXPECT_EQ(Rows().Time().Children().size(), 1U);

    // Events of the merged job, and the end of the connection that still runs, find nothing to mark.
    Finish(first);
    Finish(second);
    EXPECT_EQ(PartnerNode()->Children().size(), 1U);
    // Once both connections have ended, no reference to a row may be left over, including those of
    // the job that was merged away.
    EXPECT_TRUE(Rows().protReferences.empty());

    const TreeRow& survivor = *PartnerNode()->Children().front();
    EXPECT_EQ(Mark(survivor), Ico::ok);
}

TEST_F(StatusFrameTest, TheOperationLogAddsJobsPreparationEdiAndGeneralMessages) {
    const TGPID job = 4242;
    {
        // The handles are named so that they live until the block ends. A temporary would be
        // destroyed at the end of its own statement, before the messages that belong to the
        // operation are posted.
        const auto operation = SysWatch().BeginOperation("USER", {}, job);
        // The fields are separated by bars, with the partner's key last. It is this key that
        // places the job below "Werk".
        SysWatch().Post(TSWMessageType::smtNewGPID, "JOB|OFTP/TCP|" + partner_.keyCode);
        const auto preparing = SysWatch().BeginOperation("PREPROC", partner_.keyCode, job);
        const auto zip = SysWatch().BeginOperation("GZIP");
        SysWatch().ProgressInit(10);
        SysWatch().ProgressTo(4);
        Deliver();
        const TreeRow& jobRow = *PartnerNode()->Children().front();
        EXPECT_THAT(Texts(Model(), jobRow),
                    ElementsAre(StartsWith("New job created by user"), StartsWith("Preparing | Compressing data")));
        ASSERT_TRUE(jobRow.Children().back()->Content().progress[2]);
        EXPECT_EQ(jobRow.Children().back()->Content().progress[2]->position, 4);
        Screenshot(*frame_, "status-preparing");
        // Completing the progress removes the preparation row, which leaves the row for the new
        // job as the only child.
        SysWatch().ProgressMax();
        Deliver();
        EXPECT_EQ(jobRow.Children().size(), 1U) << "the preparation's bars go when the step is done";
    }
    {
        const auto edi = SysWatch().BeginOperation("EDI");
        // With 205 messages and "message 5" as the oldest one left, the first five (0 to 4) have
        // been dropped and 200 remain.
        for (int i = 0; i < 205; ++i)
            SysWatch().Error(Format("message %d", i));
    }
    // Posted after the EDI block has ended, so it belongs to the general messages.
    SysWatch().Warning("disk nearly full");
    Deliver();
    EXPECT_EQ(Rows().EDIMsgs().Children().size(), OpLogView::kMaxEDIMessages);
    EXPECT_THAT(Text(Model(), *Rows().EDIMsgs().Children().front()), StartsWith("[EDI|] message 5"));
    EXPECT_EQ(Rows().EDIMsgs().Children().front()->Content().image, Ico::warning);
    EXPECT_THAT(Texts(Model(), Rows().General()), Contains(HasSubstr("disk nearly full")));

    SysWatch().SignalEvent("UpdateAvailable");
    // The repeated signal must not add a second row for the same event.
    SysWatch().SignalEvent("UpdateAvailable");
    Deliver();
    EXPECT_EQ(Rows().LiveConnect().Children().size(), 1U);
    EXPECT_THAT(Text(Model(), *Rows().LiveConnect().Children().front()), StartsWith("Update available"));
}

TEST_F(StatusFrameTest, AJobWhoseCallBeginsBeforeItsAnnouncementStaysWithItsPartner) {
    // A job without files is called at once: its connection can reach the view before the operation log's news of
    // the job, and the partner's address must not be taken for its key.
    const TGPID job = 4343;
    const ConnectionId line = Connect(job, partner_.keyCode);
    OdetteInterface().BeginSession(line);
    // Delivering here makes the view handle the connection before the announcement, which fixes
    // the order under test.
    Deliver();
    {
        const auto operation = SysWatch().BeginOperation("USER", {}, job);
        SysWatch().Post(TSWMessageType::smtNewGPID, "JOB|OFTP/TCP|" + partner_.keyCode);
    }
    Deliver();
    OdetteInterface().ConnectionClosed(line, true);
    Deliver();
    {
        // A late message for the job, after its connection has closed, must find the existing row
        // and not create another.
        const auto operation = SysWatch().BeginOperation("USER", {}, job);
        SysWatch().Hint("job done");
    }
    Deliver();

    // A single partner node shows that neither the early connection nor the later messages opened
    // a second one under another key.
    ASSERT_EQ(Rows().Partner().Children().size(), 1U);
    EXPECT_NE(PartnerNode(), nullptr);
    ASSERT_EQ(Rows().Time().Children().size(), 1U);
    EXPECT_THAT(Text(Model(), *Rows().Time().Children().front()), HasSubstr("| Werk |"));
}

TEST(FileProgressTest, TheBarHasTwoHundredStepsOrTheSizeOfASmallFile) {
    struct Case {
        std::int64_t size;
        std::int64_t bytes;
        std::int64_t maximum;
        std::int64_t position;
        bool marquee;
    };
    // The maximum is 200, or the size if that is smaller, and the position is bytes times maximum
    // divided by size, rounded down. So 500 of 1,000 gives 100, while 4,999,999,999 of
    // 5,000,000,000 gives 199: the bar is not full before the last byte. With size 0 the marquee
    // case stays at 0 of 0.
    for (const Case& c : {Case{1'000, 500, 200, 100, false}, Case{150, 75, 150, 75, false},
                          Case{5'000'000'000, 4'999'999'999, 200, 199, false}, Case{0, 300, 0, 0, true}}) {
        FileProgress bar(c.size);
        bar.SetMarquee(c.marquee);
        EXPECT_TRUE(bar.SetFileProgress(c.bytes));
        EXPECT_EQ(bar.Cell().maximum, c.maximum) << c.size;
        EXPECT_EQ(bar.Cell().position, c.position) << c.size;
        // Amounts joined by a slash appear when the size is known; the marquee text has none.
        EXPECT_EQ(bar.Cell().text.find('/') != std::string::npos, !c.marquee) << bar.Cell().text;
    }
    FileProgress bar(1'000'000);
    // The first call moves the bar to step 1 (5,000 times 200 divided by 1,000,000), so the second
    // has nothing new to show and returns false.
    bar.SetFileProgress(5'000);
    EXPECT_FALSE(bar.SetFileProgress(5'000)) << "the same amount again paints nothing";
}

} // namespace
} // namespace qx5::test
