#include "oftp/session/file_receiver.h"

#include "platform/encoding.h"

#include "common/folders/dir_manager.h"
#include "common/settings/general_settings.h"
#include "foundation/text.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/eerp/received_files.h"
#include "jobs/files/file_coder.h"
#include "oftp/files/restart_files.h"
#include "oftp/session/session_receipts.h"
#include "oftp/support/session_fixture.h"
#include "platform/claim_table.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/scope_exit.h"
#include "support/full_disk.h"
#include "support/gated_syncs.h"
#include "support/wait.h"

#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <random>
#include <sys/stat.h>

namespace qx5 {
namespace {

using oftp::AnswerReason;

/// A DATA command of unstructured data, in subrecords of at most 63 bytes.
DataBlock DataOf(std::string_view data) {
    std::string command = "D";
    for (std::size_t at = 0; at < data.size(); at += 63) {
        const std::string_view piece = data.substr(at, 63);
        command += static_cast<char>(piece.size());
        command += piece;
    }
    DataBlock block;
    std::memcpy(block.area.data(), command.data(), command.size());
    block.dataLength = static_cast<std::int32_t>(command.size());
    return block;
}

/// The receptions of a session with "HOME", without the session: a fake line, the agreed terms and the group.
class Receiving : public test::OftpSession {
protected:
    void SetUp() override {
        OftpSession::SetUp();
        AddPartners('5');
        group.emplace();
        group->SetOwnKey(home.keyCode);
        receiver.emplace(line, *group);
        line.BeginConnection();
    }

    FileReceiver::Parts Parts() const { return {agreed, nullptr}; }
    /// A crash: the session ends with the threads that it started, which change the receipts' queue no more, and what
    /// had not reached the disk is gone.
    void Crash();

    /// Offers "ORDERS" at `restartPos`, and sends `data` when it is taken; the answer to the offer.
    oftp::FileAnswer Offer(std::string_view data, std::int64_t restartPos = 0, std::string_view time = "040506") {
        offer = {};
        offer.fileName = "ORDERS";
        offer.date = "20240203";
        offer.time = ToAnsi(time);
        offer.dest = "O0013REMOTE";
        offer.orig = "O0013HOME";
        offer.fileSize1K = 100;
        offer.restartPos = restartPos;
        const oftp::FileAnswer answer = receiver->Answer(offer, Parts());
        if (answer.accepted && !data.empty()) {
            EXPECT_TRUE(receiver->Decode(DataOf(data)));
            receiver->Store();
        }
        return answer;
    }
    /// Receives a second file, "INVOIC", whole.
    void ReceiveInvoice() {
        ReceiveInvoiceWith(*receiver, true);
        ASSERT_TRUE(End(6).accepted);
    }
    /// Offers "INVOIC" to `to` and sends its data, up to its end when `whole`.
    void ReceiveInvoiceWith(FileReceiver& to, bool whole) {
        offer = {};
        offer.fileName = "INVOIC";
        offer.date = "20240203";
        offer.time = "040507";
        offer.dest = "O0013REMOTE";
        offer.orig = "O0013HOME";
        offer.fileSize1K = whole ? 1 : 3;
        ASSERT_TRUE(to.Answer(offer, Parts()).accepted);
        ASSERT_TRUE(to.Decode(DataOf(whole ? "second" : std::string(2500, 'y'))));
        to.Store();
    }
    /// Ends the file, and queues its receipt as the session's next step does once the answer has left.
    oftp::FileAnswer End(std::int64_t announced) {
        const oftp::FileAnswer answer = receiver->End({.unitCount = announced}, Parts());
        receiver->QueueWaitingReceipt();
        return answer;
    }

    test::FakeLine line{TL3Type::l3tTCPIP, true};
    oftp::Agreement agreed{.level = '5', .bufferSize = 2048, .credit = 7, .restart = true};
    oftp::FileOffer offer; ///< the file offered next
    std::optional<TGroupFileList> group;
    std::optional<FileReceiver> receiver;
};

TEST_F(Receiving, AnOfferThatTheDiskHasNoRoomForIsRefusedWithTheRealReason) {
    offer = {};
    offer.fileName = "HUGE";
    offer.date = "20240203";
    offer.time = "040506";
    offer.dest = "O0013REMOTE";
    offer.orig = "O0013HOME";
    offer.fileSize1K = std::int64_t{1} << 40; // larger than any disk, so that none need be filled
    const oftp::FileAnswer answer = receiver->Answer(offer, Parts());
    EXPECT_FALSE(answer.accepted);
    EXPECT_EQ(answer.refusal.reasonCode, AnswerReason::FileTooBig);
    EXPECT_TRUE(answer.refusal.retry);
    ProcessEvents();
    const auto noRoom = [](const std::string& text) {
        return text.find("\"HUGE\" was refused for want of disk space: \"") != std::string::npos &&
               text.find("the file needs 1125899906842624.") != std::string::npos;
    };
    EXPECT_TRUE(std::ranges::any_of(reports.all, noRoom)) << ::testing::PrintToString(reports.all);
    // In the operation log it belongs to the partner and the job, as the session's own lines do.
    const std::vector<TSWMessageData> logged = Log().Messages();
    const auto error = std::ranges::find_if(logged, [&](const TSWMessageData& message) {
        return message.messageType == TSWMessageType::smtError && noRoom(message.msgText);
    });
    ASSERT_NE(error, logged.end()) << ::testing::PrintToString(Log().Errors());
    EXPECT_EQ(error->sender, "BASE|OFTP|");
    EXPECT_EQ(error->keyCode, home.keyCode);
    EXPECT_EQ(error->gpid, TGPIDChain{line.GetJobID()});
    EXPECT_FALSE(reports.Has(InternalErrors::FileParamsWrong)) << "the code's text alone misleads";
}

TEST_F(Receiving, AFileIsStoredWholeOnceAndOfferedAgainAfterALostEfpaItIsAcknowledgedAgain) {
    ASSERT_TRUE(Offer("first data").accepted);
    EXPECT_TRUE(End(10).accepted);
    EXPECT_EQ(test::Slurp(home.inDir / "ORDERS"), "first data");
    EXPECT_TRUE(EERPManager().HasStoredEERP(home.keyCode));

    // The partner did not get our EFPA: the same file comes again, and the copy stored is its answer.
    ASSERT_TRUE(Offer("first data").accepted);
    EXPECT_TRUE(End(10).accepted);
    EXPECT_EQ(DirContent(home.inDir), std::vector<std::string>{"ORDERS"});
    EXPECT_EQ(receiver->Booked().Entries().size(), 1U);
    EXPECT_EQ(receiver->Booked().Entries().front().files->Count(), 1U) << "booked once";
}

TEST_F(Receiving, TheNextFileIsWrittenIntoTheSpareMadeWhileTheLastCameAndNoHiddenFileOutlivesTheSession) {
    ASSERT_TRUE(Offer("first data").accepted);
    EXPECT_TRUE(End(10).accepted);
    ASSERT_TRUE(test::WaitUntil([&] { return test::HiddenTempFiles(home.inDir).size() == 1; }));
    const StoredFileId spare = StoredFileId::Of(test::HiddenTempFiles(home.inDir).front());
    const Path owed = EERPManager().QueueFolder();
    const std::vector<std::string> firstReceipt = DirContent(owed);
    ASSERT_EQ(firstReceipt.size(), 1U);
    EXPECT_TRUE(test::HiddenTempFiles(owed).empty()) << "no spare is left in the queue";

    // While the second file comes, a spare is made for the data of the one after it, and one for its own receipt.
    ASSERT_TRUE(Offer("second", 0, "040507").accepted);
    ASSERT_TRUE(test::WaitUntil([&] { return test::HiddenTempFiles(home.inDir).size() == 2; }));
    const auto inodes = [](const std::vector<Path>& files) {
        std::vector<std::uint64_t> found;
        for (const Path& file : files)
            found.push_back(StoredFileId::Of(file).inode);
        return found;
    };
    EXPECT_THAT(inodes(test::HiddenTempFiles(home.inDir)), testing::Contains(spare.inode));
    ASSERT_TRUE(test::WaitUntil([&] { return test::HiddenTempFiles(owed).size() == 1; }));
    const TFileStreamEx held(test::HiddenTempFiles(owed).front()); // so that no new file can get its inode
    const StoredFileId receiptSpare = StoredFileId::Of(held.FileName());
    EXPECT_TRUE(End(6).accepted);
    EXPECT_EQ(DirContent(home.inDir).size(), 2U);
    EXPECT_EQ(test::Slurp(home.inDir / "ORDERS"), "first data");
    std::vector<std::string> stored = DirContent(home.inDir);
    std::erase(stored, "ORDERS");
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(StoredFileId::Of(home.inDir / stored.front()).inode, spare.inode) << "the spare took the data";
    EXPECT_EQ(test::Slurp(home.inDir / stored.front()), "second");
    std::vector<std::string> receipts = DirContent(owed);
    ASSERT_EQ(receipts.size(), 2U);
    std::erase(receipts, firstReceipt.at(0));
    ASSERT_EQ(receipts.size(), 1U);
    EXPECT_EQ(StoredFileId::Of(owed / receipts.front()).inode, receiptSpare.inode) << "the spare took the receipt";

    receiver->DiscardSpare(); // the session hands its files over
    EXPECT_TRUE(test::HiddenTempFiles(home.inDir).empty());
    EXPECT_TRUE(test::HiddenTempFiles(owed).empty());
}

Path RecordOf(const std::string& keyCode) {
    return DirMan().Decode("$DATA$\\Received") / (keyCode + ".txt");
}

/// The fields of the last line that the record of received files holds on disk for "ORDERS": what a restart would
/// read, where a later line replaces an earlier one.
std::vector<std::string> RecordedLine(const std::string& keyCode) {
    std::vector<std::string> fields;
    for (const std::string& line : SplitLines(ReadFile(RecordOf(keyCode))))
        if (line.starts_with("ORDERS\t"))
            fields = SplitStrings(line, '\t');
    return fields;
}

std::string RecordedState(const std::string& keyCode) {
    const std::vector<std::string> fields = RecordedLine(keyCode);
    return fields.size() > 8 ? fields[8] : "none";
}

Path OwedFolder() {
    return DirMan().Decode("$DATA$\\EERP");
}

/// What a crash leaves of receipts queued but not yet synced: none.
void LoseUnsyncedReceipts() {
    for (const std::string& name : DirContent(OwedFolder()))
        DeleteFile(OwedFolder() / name);
    // As a change in a later tick of the file system's clock leaves it.
    std::filesystem::last_write_time(OwedFolder(),
                                     std::filesystem::last_write_time(OwedFolder()) + std::chrono::seconds(2));
}

void Receiving::Crash() {
    receiver.reset();
    ReceivedFiles::ForgetUnwritten();
    LoseUnsyncedReceipts();
}

/// What a crash leaves of a record whose later lines had not reached the disk: its header and first `lines` lines.
void CutRecord(const std::string& keyCode, std::size_t lines) {
    const std::vector<std::string> held = SplitLines(ReadFile(RecordOf(keyCode)));
    std::string kept;
    for (std::size_t i = 0; i <= lines && i < held.size(); ++i)
        kept += held[i] + "\n";
    test::Spit(RecordOf(keyCode), kept);
}

// Each step of storing a file, cut by a crash, leaves the file stored once with one receipt owed when the partner,
// which never had our EFPA, offers it again: before the record names it (a new file then, whether or not its data
// reached the disk), before its name (the record names a file that is not there), before the
// record says stored (named, no receipt owed yet), and before the queue had the receipt on disk (the record keeps it).
TEST_F(Receiving, ACrashAtEachStepOfStoringAFileLeavesItStoredOnceWithOneReceipt) {
    struct Cut {
        const char* step;
        std::size_t lines; ///< of the record that reached the disk
        bool named;        ///< the file had its name
        bool bookedAgain;  ///< the offer again books what the crash left undone
    };
    for (const Cut& cut : {Cut{"before the record named it", 0, false, true}, Cut{"before the name", 1, false, true},
                           Cut{"before stored", 1, true, true}, Cut{"before the receipt lasted", 2, true, false}}) {
        SCOPED_TRACE(cut.step);
        ASSERT_TRUE(Offer("first data").accepted);
        ASSERT_TRUE(End(10).accepted);
        Crash();
        CutRecord(home.keyCode, cut.lines);
        if (!cut.named)
            DeleteFile(home.inDir / "ORDERS");

        receiver.emplace(line, *group);
        ASSERT_TRUE(Offer("first data").accepted);
        EXPECT_TRUE(End(10).accepted);
        EXPECT_EQ(DirContent(home.inDir), std::vector<std::string>{"ORDERS"});
        EXPECT_EQ(test::Slurp(home.inDir / "ORDERS"), "first data");
        EXPECT_EQ(!receiver->Booked().Empty(), cut.bookedAgain);
        EXPECT_EQ(DirContent(OwedFolder()).size(), 1U) << "one receipt owed";

        // The next round starts afresh.
        Crash();
        DeleteFile(RecordOf(home.keyCode));
        DeleteFile(home.inDir / "ORDERS");
        receiver.emplace(line, *group);
    }
}

// After our EFPA the partner offers nothing again: the receipt that the record kept is queued again before the
// session's receipts go, as it was, also once the file has been taken away from the incoming folder.
TEST_F(Receiving, AReceiptThatACrashLostAfterTheEfpaIsQueuedAgainAlsoForAFileTakenAway) {
    ASSERT_TRUE(Offer("first data").accepted);
    ASSERT_TRUE(End(10).accepted);
    const std::vector<std::string> queued = DirContent(OwedFolder());
    ASSERT_EQ(queued.size(), 1U);
    const std::optional<TEERPInfo> owed = ReceiptFromText(ReadFile(OwedFolder() / queued.front()), home.keyCode);
    ASSERT_TRUE(owed);
    Crash();
    test::Spit(OwedFolder() / queued.front(), ""); // what a crash may leave of it

    TGroupFileList afterRestart;
    afterRestart.SetOwnKey(home.keyCode);
    std::optional<ClaimedEERP> sending = afterRestart.GetNextEERPToSend(Receipts::All);
    ASSERT_TRUE(sending);
    EXPECT_EQ(sending->Info(), *owed);
    EXPECT_EQ(DirContent(OwedFolder()), queued);
    sending.reset();

    // Taken by the application since, the file is still owed its receipt.
    Crash();
    DeleteFile(home.inDir / "ORDERS");
    sending = afterRestart.GetNextEERPToSend(Receipts::All);
    ASSERT_TRUE(sending);
    EXPECT_EQ(sending->Info(), *owed);
}

// The receipt owed reaches the disk with the record's entry of the file before our EFPA; its queue's file is written
// only once the EFPA has left, and a kill in between leaves the receipt owed all the same.
TEST_F(Receiving, AReceiptIsQueuedOnceTheAnswerHasLeftAndAKillBeforeLeavesItOwed) {
    ASSERT_TRUE(Offer("first data").accepted);
    ASSERT_TRUE(receiver->End({.unitCount = 10}, Parts()).accepted);
    EXPECT_TRUE(receiver->ReceiptWaiting());
    EXPECT_TRUE(DirContent(OwedFolder()).empty()) << "not before the answer has left";

    ReceivedFiles::ForgetUnwritten();    // a kill now: what the record wrote at once stays
    ReceivedFiles().QueueLostReceipts(); // the start
    const std::vector<std::string> queued = DirContent(OwedFolder());
    ASSERT_EQ(queued.size(), 1U);
    const std::optional<TEERPInfo> owed = ReceiptFromText(ReadFile(OwedFolder() / queued.front()), home.keyCode);
    ASSERT_TRUE(owed);
    EXPECT_EQ(owed->virtFileName, "ORDERS");

    // Without the kill, the session's next step queues it: once.
    receiver->QueueWaitingReceipt();
    EXPECT_FALSE(receiver->ReceiptWaiting());
    EXPECT_EQ(DirContent(OwedFolder()), queued);
}

// A queue that cannot take the receipt once our EFPA has left cannot take back the EFPA: the record, which keeps the
// receipt, serves the next files all the same, and queues what the queue lacks at its next use once it can.
TEST_F(Receiving, AReceiptThatTheQueueCannotTakeAfterTheEfpaIsQueuedByTheRecordsNextUse) {
    ASSERT_TRUE(Offer("first data").accepted);
    ASSERT_TRUE(receiver->End({.unitCount = 10}, Parts()).accepted);
    const Path queue = EERPManager().QueueFolder();
    std::filesystem::remove_all(queue);
    test::Spit(queue, "a file where the queue's folder belongs");
    receiver->QueueWaitingReceipt();
    EXPECT_FALSE(receiver->ReceiptWaiting());
    ReceivedFiles::WriteAll(); // a session's end

    ASSERT_TRUE(Offer("second", 0, "040507").accepted);
    EXPECT_TRUE(End(6).accepted);
    EXPECT_EQ(DirContent(home.inDir).size(), 2U);

    DeleteFile(queue);
    ReceivedFiles().Recall({home.keyCode}); // as a session does before the partner's receipts go
    EXPECT_EQ(DirContent(OwedFolder(), "*.eerp").size(), 2U);
}

// Another session that gets the file offered again while the first one's receipt still waits to be queued finds the
// receipt in the record: the file is acknowledged again, not refused as a duplicate, and not stored twice.
TEST_F(Receiving, AFileOfferedAgainWhileItsReceiptWaitsIsAcknowledgedAgain) {
    ASSERT_TRUE(Offer("first data").accepted);
    ASSERT_TRUE(receiver->End({.unitCount = 10}, Parts()).accepted);
    ASSERT_TRUE(receiver->ReceiptWaiting());

    FileReceiver other(line, *group);
    ASSERT_TRUE(other.Answer(offer, Parts()).accepted);
    EXPECT_TRUE(other.Decode(DataOf("first data")));
    other.Store();
    EXPECT_TRUE(other.End({.unitCount = 10}, Parts()).accepted);
    EXPECT_EQ(DirContent(home.inDir), std::vector<std::string>{"ORDERS"});
}

// At the start, before any session: a receipt that a crash took from the queue after our EFPA is owed again, one that
// the partner has confirmed since is not, and a record with no receipt in it is not even read.
TEST_F(Receiving, AtTheStartAReceiptThatACrashLostAfterTheEfpaIsOwedAgainBeforeAnySession) {
    ASSERT_TRUE(Offer("first data").accepted);
    ASSERT_TRUE(End(10).accepted);
    const std::vector<std::string> queued = DirContent(OwedFolder());
    ASSERT_EQ(queued.size(), 1U);
    const Bytes owed = ReadFile(OwedFolder() / queued.front());
    // Read, this record would be set aside as damaged.
    const Path withoutReceipts = RecordOf("0000BEEF");
    const std::string damaged = "QX5 received files 1\nnot a line of a file\n";
    test::Spit(withoutReceipts, damaged);

    Crash();
    ASSERT_FALSE(EERPManager().HasStoredEERP(home.keyCode));
    ReceivedFiles().QueueLostReceipts(); // the start
    EXPECT_TRUE(EERPManager().HasStoredEERP(home.keyCode));
    EXPECT_EQ(DirContent(OwedFolder()), queued);
    EXPECT_EQ(ReadFile(OwedFolder() / queued.front()), owed);
    EXPECT_EQ(test::Slurp(withoutReceipts), damaged);

    std::optional<ClaimedEERP> sending = group->GetNextEERPToSend(Receipts::All);
    ASSERT_TRUE(sending);
    sending->Confirm();
    ReceivedFiles().ReceiptTaken(home.keyCode, sending->Info());
    ReceivedFiles::WriteAll(); // the session's end
    ReceivedFiles::ForgetUnwritten();
    ReceivedFiles().QueueLostReceipts();
    EXPECT_FALSE(EERPManager().HasStoredEERP(home.keyCode)) << "confirmed, not owed again";
}

// The record keeps the receipt until the partner has confirmed it, also while it is being sent; a receipt confirmed
// is let go by the end of the session and not queued again.
TEST_F(Receiving, TheRecordKeepsTheReceiptUntilThePartnerHasConfirmedIt) {
    ASSERT_TRUE(Offer("first data").accepted);
    ASSERT_TRUE(End(10).accepted);
    EXPECT_EQ(RecordedState(home.keyCode), "stored");
    EXPECT_EQ(RecordedLine(home.keyCode).size(), 11U) << "with the receipt";
    const std::unique_ptr<OdetteObj> machine = OdetteObj::InitPassive(line, "O0013HOME", {});
    {
        SessionReceipts receipts(line, *group);
        std::vector<oftp::SessionEnd> ends;
        receipts.SendNext({*machine, nullptr, nullptr, [&](const oftp::SessionEnd& end) { ends.push_back(end); }},
                          "O0013HOME");
    }
    EXPECT_EQ(RecordedLine(home.keyCode).size(), 11U) << "sent, not confirmed";

    Crash();
    receiver.emplace(line, *group);
    ASSERT_TRUE(Offer("first data").accepted) << "the receipt is owed again: acknowledged again";
    EXPECT_TRUE(End(10).accepted);
    EXPECT_EQ(DirContent(home.inDir), std::vector<std::string>{"ORDERS"});

    std::optional<ClaimedEERP> sending = group->GetNextEERPToSend(Receipts::All);
    ASSERT_TRUE(sending);
    sending->Confirm();
    ReceivedFiles().ReceiptTaken(home.keyCode, sending->Info());
    ReceivedFiles::WriteAll(); // the session's end
    EXPECT_EQ(RecordedLine(home.keyCode).size(), 10U);
    ReceivedFiles::ForgetUnwritten();
    EXPECT_FALSE(group->GetNextEERPToSend(Receipts::All)) << "confirmed, not queued again";
    receiver.emplace(line, *group);
    EXPECT_FALSE(Offer("first data").accepted) << "a duplicate now";
}

TEST_F(Receiving, TheRecordOfAStoredFileIsWrittenWithTheNextFilesFirstStep) {
    ASSERT_TRUE(Offer("first data").accepted);
    ASSERT_TRUE(End(10).accepted);
    ASSERT_NO_FATAL_FAILURE(ReceiveInvoice());
    ReceivedFiles::ForgetUnwritten();
    EXPECT_EQ(RecordedState(home.keyCode), "stored");
}

// The owed receipts are listed only when their folder changed: a receipt of a file stored before the record of
// received files was kept, which comes after the folder was listed, is still found, and one confirmed is gone.
TEST_F(Receiving, AFileStoredBeforeTheRecordIsFoundAfterTheOwedReceiptsWereListed) {
    ASSERT_NO_FATAL_FAILURE(ReceiveInvoice());

    // What an older program left: "ORDERS" stored and its receipt owed, with no record of it.
    test::Spit(home.inDir / "ORDERS", "first data");
    const Path owedFolder = DirMan().Decode("$DATA$\\EERP");
    test::Spit(owedFolder / (home.keyCode + "-ABCDEF.eerp"),
               "inDir=" + home.inDir.native() +
                   "\r\nDate=20240203\r\nTime=040506\r\nVirtFileName=ORDERS\r\nPhysFileName=ORDERS\r\n"
                   "SFID=O0013HOME\r\nfileSize=10\r\ntimeExt=1\r\nerrNum=0\r\ngid=ABCDEF\r\n");
    // As a change in a later tick of the file system's clock leaves it.
    std::filesystem::last_write_time(owedFolder,
                                     std::filesystem::last_write_time(owedFolder) + std::chrono::seconds(2));

    ASSERT_TRUE(Offer("first data").accepted);
    EXPECT_TRUE(End(10).accepted);
    EXPECT_EQ(DirContent(home.inDir), (std::vector<std::string>{"INVOIC", "ORDERS"})) << "acknowledged again";

    // Once the partner has the receipt, the same file is a new one.
    for (;;) {
        std::optional<ClaimedEERP> sending = EERPManager().GetNextEERPtoSend({home.keyCode});
        ASSERT_TRUE(sending);
        const bool orders = sending->Info().virtFileName == "ORDERS";
        sending->Confirm();
        if (orders)
            break;
    }
    ASSERT_TRUE(Offer("first data").accepted);
    EXPECT_TRUE(End(10).accepted);
    EXPECT_EQ(DirContent(home.inDir).size(), 3U) << "stored beside the first";
}

TEST_F(Receiving, AFileWhoseByteCountDiffersIsRefusedAndLeavesNothing) {
    ASSERT_TRUE(Offer("ABC").accepted);
    const oftp::FileAnswer answer = End(4);
    EXPECT_FALSE(answer.accepted);
    EXPECT_EQ(answer.refusal.reasonCode, AnswerReason::InvalidByteCount);
    EXPECT_EQ(DirContent(home.inDir), std::vector<std::string>{});
    EXPECT_FALSE(EERPManager().HasStoredEERP(home.keyCode));
}

TEST_F(Receiving, ABrokenReceptionIsParkedAndTheNextOfferResumesItWithOnlyTheRest) {
    const std::string data(3000, 'x');
    ASSERT_TRUE(Offer(data).accepted);
    EXPECT_EQ(receiver->Received(), 3000);
    receiver->Abort(Parts());
    EXPECT_FALSE(receiver->Receiving());
    EXPECT_TRUE(FileExists(home.inDir / "~Restart.info"));

    // Two whole units are kept: the partner sends from there.
    const oftp::FileAnswer answer = Offer("", 2);
    ASSERT_TRUE(answer.accepted);
    EXPECT_EQ(answer.restartPos, 2);
    EXPECT_EQ(receiver->Received(), 2048);
    EXPECT_TRUE(receiver->Decode(DataOf(std::string(952, 'x'))));
    receiver->Store();
    EXPECT_TRUE(End(3000).accepted);
    EXPECT_EQ(test::Slurp(home.inDir / "ORDERS"), data);
}

// The part parked of a file goes once the file is whole without it, sent again from its beginning; the part of
// another file stays.
TEST_F(Receiving, APartParkedOfAFileThatArrivesWholeWithoutItGoes) {
    const std::string data(3000, 'x');
    ASSERT_TRUE(Offer(data).accepted);
    receiver->Abort(Parts());
    ASSERT_NO_FATAL_FAILURE(ReceiveInvoice());
    EXPECT_TRUE(FileExists(home.inDir / "~Restart.info")) << "another file leaves it";
    ASSERT_TRUE(Offer(data).accepted);
    EXPECT_TRUE(End(3000).accepted);
    EXPECT_FALSE(FileExists(home.inDir / "~Restart.info"));
    EXPECT_FALSE(FileExists(home.inDir / "~Restart.data"));
    EXPECT_EQ(test::Slurp(home.inDir / "ORDERS"), data);
}

// A kill after the file was stored whole, before its parked part went, leaves the part behind. An offer of the file
// again, be it from its start or for a restart, finds it received: it is answered as such, not stored a second time,
// and the part goes.
TEST_F(Receiving, APartParkedOfAFileReceivedMeanwhileGoesWithTheNextOfferOfTheFile) {
    const std::string data(3000, 'x');
    // Each case is a file of its own, by its time.
    for (const auto& [restartPos, time] : {std::pair<std::int64_t, const char*>{0, "040510"}, {2, "040520"}}) {
        SCOPED_TRACE(restartPos);
        ASSERT_TRUE(Offer(data, 0, time).accepted);
        receiver->Abort(Parts());
        const Path aside = home.inDir.parent_path() / "aside";
        std::filesystem::create_directories(aside);
        for (const char* name : {"~Restart.info", "~Restart.data"})
            std::filesystem::copy_file(home.inDir / name, aside / name);
        ASSERT_TRUE(Offer(data, 0, time).accepted);
        ASSERT_TRUE(End(3000).accepted);
        for (const char* name : {"~Restart.info", "~Restart.data"})
            std::filesystem::rename(aside / name, home.inDir / name);

        receiver.emplace(line, *group);
        const oftp::FileAnswer answer = Offer("", restartPos, time);
        if (answer.accepted) {
            EXPECT_EQ(answer.restartPos, 0) << "not resumed";
            EXPECT_TRUE(receiver->Decode(DataOf(data.substr(answer.restartPos * 1024))));
            receiver->Store();
            EXPECT_TRUE(End(3000).accepted);
        }
        EXPECT_EQ(DirContent(home.inDir), std::vector<std::string>{"ORDERS"}) << "stored once";
        EXPECT_EQ(test::Slurp(home.inDir / "ORDERS"), data);
        EXPECT_FALSE(FileExists(home.inDir / "~Restart.info"));
        EXPECT_FALSE(FileExists(home.inDir / "~Restart.data"));
        std::filesystem::rename(home.inDir / "ORDERS", aside / time);
    }
}

// Two sessions of a partner may receive into one folder, which has room for one parked part. While one of them takes
// up the part parked there, another that breaks off parks nothing: it would put its own data under the record that
// the first has just read, and the first would resume its file with them.
TEST_F(Receiving, NoPartIsParkedWhileAnotherSessionTakesUpThePartParkedInTheFolder) {
    const std::string data(3000, 'x');
    ASSERT_TRUE(Offer(data).accepted);
    receiver->Abort(Parts());

    test::FakeLine otherLine{TL3Type::l3tTCPIP, true};
    otherLine.BeginConnection();
    TGroupFileList otherGroup;
    otherGroup.SetOwnKey(home.keyCode);
    FileReceiver other(otherLine, otherGroup);
    ReceiveInvoiceWith(other, false);
    {
        // What a session holds from finding the part parked until it has taken it up.
        const FileClaim takingUp = Claims().TryClaim(home.inDir / std::string(kRestartInfoName));
        ASSERT_TRUE(takingUp);
        other.Abort(Parts());
    }
    const auto parked = GetRestart(home.inDir);
    ASSERT_TRUE(parked);
    EXPECT_EQ(ToUtf8(parked->id.name), "ORDERS");
    EXPECT_EQ(test::Slurp(home.inDir / std::string(kRestartDataName)), data);
}

TEST_F(Receiving, BlocksHeldForTheirWindowCountOnlyOnceWrittenAndAreKeptWhenTheReceptionBreaksOrEnds) {
    const std::string data = [] {
        std::string bytes(7000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        return bytes;
    }();
    const auto hold = [&](std::size_t from, std::size_t count) {
        const DataBlock command = DataOf(std::string_view(data).substr(from, count));
        PooledBlock block = line.GetMem();
        std::memcpy(block->Room().data(), command.Data().data(), command.Data().size());
        block->dataLength = command.dataLength;
        receiver->Hold(std::move(block));
    };
    ASSERT_TRUE(Offer("").accepted);
    hold(0, 1000);
    hold(1000, 1000);
    EXPECT_EQ(receiver->Received(), 0) << "nothing is counted before it is written";
    receiver->StoreHeld();
    EXPECT_EQ(receiver->Received(), 2000);
    EXPECT_EQ(line.BlocksInUse(), 0u) << "each block goes back to the pool once written";

    // The session breaks with three blocks held: they are part of what is parked.
    hold(2000, 1000);
    hold(3000, 1000);
    hold(4000, 1000);
    receiver->Abort(Parts());
    EXPECT_EQ(line.BlocksInUse(), 0u);
    const oftp::FileAnswer resumed = Offer("", 4);
    ASSERT_TRUE(resumed.accepted);
    EXPECT_EQ(resumed.restartPos, 4) << "the parked part holds the 5000 bytes that arrived";

    // Blocks still held when the file ends are written before it is judged.
    hold(4096, 2000);
    hold(6096, 904);
    EXPECT_TRUE(End(7000).accepted);
    EXPECT_EQ(test::Slurp(home.inDir / "ORDERS"), data);
}

// The own ID is looked up again for each offer, so that one changed by another program is seen.
TEST_F(Receiving, EachOfferSeesTheOwnIdAsItIsOnDisk) {
    const Path ini = DirMan().Locate(kOdetteIniFile);
    const auto changeOwnIdOnDisk = [&](std::string_view from, std::string_view to) {
        std::string text = test::Slurp(ini);
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        test::Spit(ini, text.replace(at, from.size(), to));
    };
    ASSERT_TRUE(Offer("first").accepted);
    ASSERT_TRUE(End(5).accepted);
    changeOwnIdOnDisk("ORGCODE=HOME", "ORGCODE=REMOTE");

    struct Case {
        std::string_view dest;
        bool accepted;
    };
    for (const Case& c : {Case{"O0013HOME", false}, Case{"O0013REMOTE", true}}) {
        SCOPED_TRACE(c.dest);
        offer.time = "050607";
        offer.dest = ToAnsi(c.dest);
        const oftp::FileAnswer answer = receiver->Answer(offer, Parts());
        EXPECT_EQ(answer.accepted, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(answer.refusal.reasonCode, AnswerReason::InvalidDestination);
            EXPECT_EQ(answer.refusal.description, "Unknown destination ID.");
        }
    }
}

TEST_F(Receiving, AnOfferIsRefusedWhileAnotherSessionReceivesTheSameFile) {
    ASSERT_TRUE(Offer("").accepted);
    FileReceiver other(line, *group);
    const oftp::FileAnswer answer = other.Answer(offer, Parts());
    EXPECT_FALSE(answer.accepted);
    EXPECT_TRUE(answer.refusal.retry);
    EXPECT_EQ(answer.refusal.description, "File is still being received in another session.");
}

/// The inode of the hidden file of the reception in progress in `folder`; the spare made meanwhile for the next file
/// is not it.
ino_t HiddenInode(const Path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat status {};
        if (entry.path().filename().native().starts_with(".qx5-") && !IsHiddenSpareName(entry.path()) &&
            stat(entry.path().c_str(), &status) == 0)
            return status.st_ino;
    }
    return 0;
}

/// Whether a file in `folder`, under any name, is the one with `inode`.
bool HoldsInode(const Path& folder, ino_t inode) {
    return std::ranges::any_of(std::filesystem::directory_iterator(folder), [&](const auto& entry) {
        struct stat status {};
        return stat(entry.path().c_str(), &status) == 0 && status.st_ino == inode;
    });
}

enum class Ending { Whole, Parked, GivenUp, WriteFails };

/// A reception whose part written so far is synced beside it every 64 KiB, by syncs that wait at a gate. The
/// parameter's interface comes first: behind the large reception fixture, UBSan's check of the object's type takes
/// it for a broken object.
class SyncsBesideAReception : public testing::WithParamInterface<Ending>, public Receiving {};

TEST_P(SyncsBesideAReception, HoldUpNoEndOfItAndMeetOnlyItsOwnFile) {
    const Ending ending = GetParam();
    const std::string data = [] {
        std::string bytes(300'000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>('a' + i % 23);
        return bytes;
    }();
    test::GatedSyncs syncs;
    receiver.emplace(line, *group, IncomingData::MidFileSyncs{&syncs.syncer, 64 * 1024});
    const ScopeExit dropReceiver([&] { receiver.reset(); });
    agreed.restart = ending != Ending::GivenUp;
    ASSERT_TRUE(Offer("").accepted);
    const ino_t inode = HiddenInode(home.inDir);
    ASSERT_NE(inode, 0u);
    std::optional<test::FileSizeLimit> full;
    if (ending == Ending::WriteFails)
        full.emplace(150'000);
    for (std::size_t at = 0; at < data.size(); at += 2000) {
        ASSERT_TRUE(receiver->Decode(DataOf(std::string_view(data).substr(at, 2000))));
        receiver->Store();
    }
    ASSERT_TRUE(syncs.WaitForBegun(1));

    // The first sync waits at the gate while the reception ends: the end does not wait for it.
    switch (ending) {
    case Ending::Whole:
        EXPECT_TRUE(End(std::ssize(data)).accepted);
        EXPECT_EQ(test::Slurp(home.inDir / "ORDERS"), data);
        EXPECT_TRUE(EERPManager().HasStoredEERP(home.keyCode));
        break;
    case Ending::WriteFails:
        EXPECT_FALSE(End(std::ssize(data)).accepted);
        full.reset();
        EXPECT_EQ(DirContent(home.inDir), std::vector<std::string>{});
        EXPECT_FALSE(HoldsInode(home.inDir, inode));
        EXPECT_FALSE(EERPManager().HasStoredEERP(home.keyCode));
        break;
    case Ending::Parked:
    case Ending::GivenUp:
        receiver->Abort(Parts());
        EXPECT_EQ(FileExists(home.inDir / "~Restart.info"), ending == Ending::Parked);
        EXPECT_EQ(HoldsInode(home.inDir, inode), ending == Ending::Parked);
        break;
    }
    EXPECT_FALSE(receiver->Receiving());

    // The sync that waited met the reception's own file, and none was left to follow it: a file synced after the
    // end comes next.
    const test::TempDir other;
    TFileStreamEx later(other.Get() / "later", FileMode::CreateNew);
    struct stat status {};
    ASSERT_EQ(fstat(later.Handle(), &status), 0);
    BackgroundSyncer::Claim laterSync = syncs.syncer.Take(later.Handle());
    laterSync.Request();
    syncs.Open();
    EXPECT_EQ(syncs.WaitForDone(2), (std::vector{inode, status.st_ino}));

    if (ending == Ending::Parked) {
        // The part parked holds every byte that came: it is taken up from its last whole unit of 1 KiB.
        constexpr std::int64_t kWholeUnits = 300'000 / 1024;
        const oftp::FileAnswer resumed = Offer("", kWholeUnits);
        ASSERT_TRUE(resumed.accepted);
        EXPECT_EQ(resumed.restartPos, kWholeUnits);
        EXPECT_EQ(receiver->Received(), kWholeUnits * 1024);
    }
}

std::string NameOf(const testing::TestParamInfo<Ending>& info) {
    constexpr std::array names{"Whole", "Parked", "GivenUp", "WriteFails"};
    return names[static_cast<std::size_t>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Endings, SyncsBesideAReception,
                         testing::Values(Ending::Whole, Ending::Parked, Ending::GivenUp, Ending::WriteFails), NameOf);

/// A DATA command of the records given, each marked as whole or not.
DataBlock RecordsOf(const std::vector<std::pair<std::string, bool>>& records) {
    std::string command = "D";
    for (const auto& [record, whole] : records) {
        command += static_cast<char>(record.size() | (whole ? 0x80 : 0));
        command += record;
    }
    DataBlock block;
    std::memcpy(block.area.data(), command.data(), command.size());
    block.dataLength = static_cast<std::int32_t>(command.size());
    return block;
}

TEST(IncomingData, RecordsGetLineEndsThatTheHashLeavesOutAndAnUnfinishedRecordStaysWithItsFile) {
    const test::TempDir folder;
    IncomingData data;
    data.Create(folder.Get() / ".first", {.withLineEnds = true});
    data.HashWith(HashAlgorithm::Sha256);
    ASSERT_TRUE(data.Decode(RecordsOf({{"AB", true}, {"CD", false}})));
    data.Store();
    ASSERT_TRUE(data.Finish());
    EXPECT_EQ(test::Slurp(folder.Get() / ".first"), "AB\r\nCD") << "the last record is kept as it came";
    EXPECT_EQ(data.Hash()->Digest(), Hash(HashAlgorithm::Sha256, BytesView("ABCD")));
    EXPECT_EQ(data.Received(), 4);

    // A file given up in mid-record leaves nothing to the next one.
    data.Create(folder.Get() / ".second", {.withLineEnds = true});
    ASSERT_TRUE(data.Decode(RecordsOf({{"XY", false}})));
    data.Store();
    data.Create(folder.Get() / ".third", {.withLineEnds = true});
    ASSERT_TRUE(data.Decode(RecordsOf({{"EF", true}})));
    data.Store();
    ASSERT_TRUE(data.Finish());
    EXPECT_EQ(test::Slurp(folder.Get() / ".third"), "EF\r\n");
}

DataBlock BlockOf(BytesView command) {
    DataBlock block;
    std::memcpy(block.area.data(), command.data(), command.size());
    block.dataLength = static_cast<std::int32_t>(command.size());
    return block;
}

TEST(IncomingData, ACodedFileIsWrittenAndHashedAsItWasSentAcrossManyGatheredWrites) {
    const test::TempDir folder;
    std::minstd_rand random(11);
    Bytes sent;
    while (sent.size() < 300'000)
        sent.append(random() % 4 ? random() % 3 + 1 : random() % 200, static_cast<char>(random() % 5 ? random() : 0));
    for (const bool compression : {false, true}) {
        SCOPED_TRACE(compression ? "compressed" : "plain");
        MemoryStream file(sent);
        TFileCoder coder({.bufferSize = 1024, .compression = compression});
        coder.StartCompRead(file, TOdetFileFormat::offUnstructured, 0, file.Size());
        IncomingData data;
        const Path hidden = folder.Get() / (compression ? ".packed" : ".plain");
        data.Create(hidden, {});
        data.HashWith(HashAlgorithm::Sha256);
        while (!coder.Complete()) {
            ASSERT_TRUE(data.Decode(BlockOf(coder.FillDataBlock())));
            data.Store();
        }
        ASSERT_TRUE(data.Finish());
        ASSERT_TRUE(data.MakeDurable());
        EXPECT_EQ(data.Received(), std::ssize(sent));
        EXPECT_TRUE(test::Slurp(hidden) == sent);
        EXPECT_EQ(data.Hash()->Digest(), Hash(HashAlgorithm::Sha256, BytesView(sent)));
    }
}

TEST(IncomingData, AWriteThatFailsBehindTheLineLeavesTheFileUnacknowledgedForWantOfRoomAndTheNextOneWhole) {
    const test::TempDir folder;
    const Bytes sent = test::Noise(400'000);
    IncomingData data;
    const auto receive = [&](const Path& hidden) {
        MemoryStream file(sent);
        TFileCoder coder({.bufferSize = 4096});
        coder.StartCompRead(file, TOdetFileFormat::offUnstructured, 0, file.Size());
        data.Create(hidden, {});
        while (!coder.Complete()) {
            EXPECT_TRUE(data.Decode(BlockOf(coder.FillDataBlock())));
            data.Store();
        }
        return data.Finish();
    };
    {
        // The disk fills after the first gathered writes, which go behind the line.
        const test::FileSizeLimit full(150'000);
        EXPECT_FALSE(receive(folder.Get() / ".full"));
    }
    EXPECT_TRUE(data.WriteFailed());
    EXPECT_TRUE(data.NoRoom());
    EXPECT_EQ(data.Received(), std::ssize(sent)) << "the data goes on being counted";

    ASSERT_TRUE(receive(folder.Get() / ".next"));
    ASSERT_TRUE(data.MakeDurable());
    EXPECT_FALSE(data.WriteFailed());
    EXPECT_TRUE(test::Slurp(folder.Get() / ".next") == sent);
}

TEST(IncomingData, ASubrecordPastItsBlockKeepsWhatCameBeforeIt) {
    const test::TempDir folder;
    IncomingData data;
    data.Create(folder.Get() / ".cut", {});
    ASSERT_TRUE(data.Decode(BlockOf("D\003ABC\104x")));
    data.Store();
    // A run of four, three plain bytes, and a subrecord that wants five where two are left.
    EXPECT_FALSE(data.Decode(BlockOf("D\104y\003DEF\005GH")));
    data.Store();
    ASSERT_TRUE(data.SyncForPark());
    EXPECT_EQ(test::Slurp(folder.Get() / ".cut"), "ABCxxxxyyyyDEF");
    EXPECT_EQ(data.Received(), 14);
}

} // namespace
} // namespace qx5
