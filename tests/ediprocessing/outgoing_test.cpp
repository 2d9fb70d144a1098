/*
 * Runs outgoing EDI processing from end to end: files put in an import folder are matched by
 * automation rules, written to a partner's out folder, entered in the outgoing message list and
 * handed to a send job. The send jobs are faked, so a test can read which partner and file would
 * have gone out and choose the job number that comes back. The fixture's constructor installs the
 * fake and one rule for `*.edi`; the tests then adjust rules, drop files and tick the import timer
 * by hand. Rules are changed on a clone that goes back through `UpdateAndSave`, and this has to
 * happen before the tick that should use them.
 */
#include "automation/automation_manager.h"
#include "automation/rule_file.h"
#include "edi/support/edifact_samples.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "filterengine/filters/ebcdic.h"
#include "foundation/mem_file_stream.h"
#include "partners/partner_services.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace qx5::test {
namespace {

using enum TAutoRuleType;
using enum TProcessingOption;

/// Records the jobs that would be started; a job number of 0 stands for a job list that refuses.
class FakeSendJobs final : public IOFTPSendJobs {
public:
    // A partner without a file list counts as an empty list: nothing is recorded, but the job
    // number is still returned.
    TGPID StartSendJob(const TOFTPPartnerRead& partner, const std::optional<TFileStringList>& files) override {
        for (const FileToSend& file : files.value_or(TFileStringList()))
            sent.push_back(partner.GetKeyCode() + ":" + file.name);
        return nextJob;
    }

    // One entry per file in the order of the calls, as key code, colon and file name.
    std::vector<std::string> sent;
    TGPID nextJob = 4242;
};

class Outgoing : public EdiProcessingTest {
protected:
    // Members are initialised in the order of their declaration, so the partner, the fake and
    // `importDir` are all ready when the body builds the rule from them. The services own the
    // fake; `jobs` only refers to it.
    Outgoing()
        : partner(AddEdiPartner("Beta")),
          jobs(static_cast<FakeSendJobs&>(GetServices().Adopt<IOFTPSendJobs>(std::make_unique<FakeSendJobs>()))) {
        // In the target name the `*` takes the source file's name: `order.edi` is sent as
        // `out_order.edi`.
        AddRule(arEDIImport, {.alias = "ToBeta",
                              .sourceDir = importDir.native(),
                              .sourceMask = "*.edi",
                              .sourceMsgType = "DELFOR",
                              .procOptions = {poOverrideDefaultEDI, poSendEDI},
                              .targetKeyCode = partner.keyCode,
                              .targetFilename = "out_*"});
    }

    /// Ticks until a tick has imported something: a file that nobody holds open may need a second look.
    void Tick() {
        // Progress is the number of recorded sends plus rejected files, so a refused job counts
        // too, because the fake records the name before it answers. The error folder adds 1 on the
        // right side only: once it exists, a later `Tick` is satisfied by its first timer call.
        const std::size_t before = jobs.sent.size() + Edi().RejectedFiles().size();
        ASSERT_TRUE(RunUntil([&] {
            Edi().ImportTimerOnTimer();
            return jobs.sent.size() + Edi().RejectedFiles().size() +
                       (FileExists(importDir / "EDIImport_Error") ? 1 : 0) >
                   before;
        }));
    }

    TestPartner partner;
    FakeSendJobs& jobs;
    const Path importDir = Root() / "Import";
};

TEST_F(Outgoing, AnImportedFileIsArchivedSentAndMovedAside) {
    Spit(importDir / "order.edi", Interchange(DelforMessage("O1"), 1));
    Tick();
    EXPECT_THAT(jobs.sent, testing::ElementsAre(partner.keyCode + ":out_order.edi"));
    EXPECT_EQ(Slurp(partner.outDir / "out_order.edi"), Interchange(DelforMessage("O1"), 1));
    EXPECT_TRUE(FileExists(importDir / "EDIImport_Success/order.edi"));
    ASSERT_EQ(Edi().MsgList_Out().GetCount(), 1);
    // The reference stays on the list's own entry, so the checks further down see what `FileSent`
    // and `EerpReceived` change through the id.
    const TMsgListItem& entry = Edi().MsgList_Out().GetMsg(0);
    EXPECT_EQ(entry.partnerID, partner.keyCode);
    // The send action's states as these tests meet them: 1 once a job has started, 2 after a
    // reported success, 3 after a failure.
    EXPECT_EQ(entry.Action(TActionKind::send).state, 1);
    EXPECT_EQ(entry.Action(TActionKind::source).extra, (importDir / "order.edi").native());

    // The transfer's outcome and the partner's receipt reach the entry.
    Edi().FileSent("ORDERS", true, entry.gpid);
    EXPECT_EQ(entry.Action(TActionKind::send).state, 2);
    Edi().EerpReceived(entry.gpid);
    EXPECT_EQ(entry.Action(TActionKind::xerp).state, 1);
    // Read back from the table on disk, which shows that the new states were saved and not merely
    // changed in memory.
    const auto record = ReadTable(DbFile("MessageLog.dbf")).at(0);
    EXPECT_EQ(record.fields.at("SNDSTATE"), "2");
    EXPECT_EQ(record.fields.at("XRPSTATE"), "1");
    EXPECT_EQ(Slurp(Root() / "EDIOutbox.dat"), "!0:1\r\n");
}

TEST_F(Outgoing, ASendThatStartsNoJobIsAFailureAndANameInUseGetsTheFileId) {
    // The fake still records the file name when it returns 0, so `Tick` sees progress and ends.
    jobs.nextJob = 0;
    // This file takes the target name before the import does. It must keep its content, while the
    // new file gets `~` and the entry's id appended to the same name.
    Spit(partner.outDir / "out_order.edi", "waiting");
    Spit(importDir / "order.edi", Interchange(DelforMessage("O2"), 1));
    Tick();
    ASSERT_EQ(Edi().MsgList_Out().GetCount(), 1);
    const TMsgListItem& entry = Edi().MsgList_Out().GetMsg(0);
    EXPECT_EQ(entry.Action(TActionKind::send).state, 3);
    EXPECT_TRUE(Log().Contains("No send job was created."));
    EXPECT_EQ(Slurp(partner.outDir / "out_order.edi"), "waiting");
    EXPECT_TRUE(FileExists(partner.outDir / ("out_order.edi~" + GPIDToString(entry.gpid))));
}

TEST_F(Outgoing, FilesThatNoRuleTakesAreRejectedOnceAndUnopenedOnesDoNotFillTheBatch) {
    Spit(importDir / "a_wrong.edi", "no EDI at all");
    // Twelve good files and the wrong one make 13, more than one batch holds. The first batch
    // brings 9 entries, the second the remaining 3, which gives 12.
    for (int i = 0; i < 12; ++i)
        Spit(importDir / Format("f%02d.edi", i), Interchange(DelforMessage(Format("F%d", i)), 1));
    Tick();
    EXPECT_TRUE(FileExists(importDir / "EDIImport_Error/a_wrong.edi"));
    EXPECT_EQ(Edi().MsgList_Out().GetCount(), 9); // ten files a tick, the failed one among them
    Tick();
    EXPECT_EQ(Edi().MsgList_Out().GetCount(), 12);
    EXPECT_EQ(jobs.sent.size(), 12u);
}

TEST_F(Outgoing, AFileThatCannotBeMovedAsideIsNotSentAgain) {
    // A plain file under the folder's name makes creating the folder fail, so the imported file
    // has to stay where it is.
    Spit(importDir / "EDIImport_Success", "a file where the folder should be");
    Spit(importDir / "order.edi", Interchange(DelforMessage("O4"), 1));
    Tick();
    EXPECT_EQ(jobs.sent.size(), 1u);
    EXPECT_TRUE(Log().Contains("Error creating directory"));
    // The timer is called directly, since `Tick` would wait for progress and here there must be
    // none.
    for (int tick = 0; tick < 3; ++tick)
        Edi().ImportTimerOnTimer();
    EXPECT_EQ(jobs.sent.size(), 1u);
    EXPECT_TRUE(Edi().RejectedFiles().contains(importDir / "order.edi"));
}

TEST_F(Outgoing, AFileStillBeingWrittenIsImportedOnceWhole) {
    const std::string whole = Interchange(DelforMessage("O5"), 1);
    ForceDirectories(importDir);
    {
        // The writer keeps the file open until the end of this block. With the first 40 characters
        // written, three ticks must send nothing; only the closing brace releases the file for the
        // `Tick` below.
        TFileStreamEx writer(importDir / "slow.edi", FileMode::Create);
        writer.Write(whole.substr(0, 40));
        for (int tick = 0; tick < 3; ++tick)
            Edi().ImportTimerOnTimer();
        EXPECT_TRUE(jobs.sent.empty());
        writer.Write(whole.substr(40));
    }
    Tick();
    // Extra ticks after the import would reveal a second send of the same file.
    for (int tick = 0; tick < 3; ++tick)
        Edi().ImportTimerOnTimer();
    EXPECT_EQ(jobs.sent.size(), 1u);
    EXPECT_EQ(Slurp(partner.outDir / "out_slow.edi"), whole);
}

TEST_F(Outgoing, WhenTheFirstRulesPrefilterBlocksAFileTheNextRuleTakesIt) {
    // The script answers `fiAbort` whatever the input, so a rule that names it as its filter takes
    // no file.
    PutFile("$MSGS$\\Filter\\block.flt",
            "procedure Filter(var InStream, OutStream: TStream; var Res: Integer); begin Res := fiAbort end;");
    TAutoRules rules = AutoManager()->CloneRules();
    // Refers into the clone, so it is of use only until the clone is moved into `UpdateAndSave`.
    TAutoRule& first = *rules.begin();
    first.sourceFilter = "block";
    AutoManager()->UpdateAndSave(std::move(rules));
    // The wider mask `*` matches `order.edi` as well, and the prefix `second_` shows which of the
    // two rules sent the file.
    AddRule(TAutoRuleType::arEDIImport, {.alias = "Second",
                                         .sourceDir = importDir.native(),
                                         .sourceMask = "*",
                                         .sourceMsgType = "DELFOR",
                                         .procOptions = {poOverrideDefaultEDI, poSendEDI},
                                         .targetKeyCode = partner.keyCode,
                                         .targetFilename = "second_*"});
    Spit(importDir / "order.edi", Interchange(DelforMessage("O6"), 1));
    Tick();
    EXPECT_THAT(jobs.sent, testing::ElementsAre(partner.keyCode + ":second_order.edi"));
}

TEST_F(Outgoing, ALargeEbcdicFileIsImportedByteForByte) {
    // Well beyond what a step keeps in memory, so that the converted data passes through a temporary file.
    std::string messages;
    int count = 0;
    // Ends at three times the memory limit or just above. `count` is then the number of messages,
    // which the interchange is built with.
    while (messages.size() < 3 * TMemFileStream::kMemoryLimit)
        messages += DelforMessage("L" + std::to_string(++count));
    const std::string ansi = Interchange(messages, count);
    MemoryStream plain(ansi), ebcdic;
    // The test encodes the file and the rule's character set makes the import decode it, so
    // comparing with `ansi` covers the whole way there and back.
    GermanAnsiToEbcdicStream(plain, ebcdic, {}, false);
    Spit(importDir / "large.edi", ebcdic.Data());
    Settings().Set(kEdiAlwaysSplitMsgs, true); // kept whole: one entry, not thousands
    TAutoRules rules = AutoManager()->CloneRules();
    rules.begin()->sourceCharset = TCharacterSet::csEBCDIC;
    AutoManager()->UpdateAndSave(std::move(rules));

    Tick();
    EXPECT_THAT(jobs.sent, testing::ElementsAre(partner.keyCode + ":out_large.edi"));
    const std::string sent = Slurp(partner.outDir / "out_large.edi");
    // Compared before the content because a wrong length is reported with both numbers, whereas
    // the next check can only say that the texts differ.
    EXPECT_EQ(sent.size(), ansi.size());
    EXPECT_TRUE(sent == ansi); // not printed: a megabyte and more
}

TEST_F(Outgoing, ACounterInTheSendNameMovesAndIsSavedWhileTheImportHoldsTheRules) {
    TAutoRules rules = AutoManager()->CloneRules();
    rules.begin()->targetFilename = "out_###_*";
    AutoManager()->UpdateAndSave(std::move(rules));
    // Sets the counter in the live rules; what `Lock` returns is not kept beyond this statement,
    // so the test holds nothing while the import runs.
    AutoManager()->Lock()->begin()->targetCounter = 7;
    Spit(importDir / "order.edi", Interchange(DelforMessage("O7"), 1));
    Tick();
    // `###` gives three digits, so counter 7 becomes `007`. The use moves the counter to 8, in the
    // live rules and in the saved file alike.
    EXPECT_THAT(jobs.sent, testing::ElementsAre(partner.keyCode + ":out_007_order.edi"));
    EXPECT_EQ(AutoManager()->CloneRules().begin()->targetCounter, 8);
    EXPECT_THAT(Slurp(DirMan().Locate(kAutoRulesFile)), testing::HasSubstr("<filecounter>8</filecounter>"));
}

TEST_F(Outgoing, ASentMessageLeavesItsMarksBehindAndOtherDataAsItIs) {
    Spit(importDir / "order.edi", Interchange(DelforMessage("O4"), 1));
    Tick();
    ASSERT_EQ(Edi().MsgList_Out().GetCount(), 1);
    TMsgListItem& entry = Edi().MsgList_Out().GetMsg(0);
    // Copied as it is read, past what a stream keeps in memory.
    const std::string large = Interchange(std::string(3 * TMemFileStream::kMemoryLimit, 'x'), 1);
    // `marked.xml` loses its processing instruction and is written anew, which turns its single
    // quotes into double ones. `plain.xml` keeps quotes and comment as they came. `flat.txt` loses
    // the bracketed head and keeps the `large` part behind it.
    const struct {
        std::string name, data, written;
        bool exact; ///< else the document, written anew, holds it
    } cases[] = {
        {"marked.xml", "<Order no='7'/><?oqxinfo partner=0A1B2C3D,typeid=ORDERS?>", "<Order no=\"7\"/>", false},
        {"plain.xml", "<Order no='8'/><!-- as it came -->", "<Order no='8'/><!-- as it came -->", true},
        {"flat.txt", "[{Q48|FLATFILE}{TypeID=CSV}]" + large, large, true},
        {"large.edi", large, large, true},
    };
    for (const auto& each : cases) {
        MemoryStream data(each.data);
        ASSERT_TRUE(Edi().SendMessage(data, entry, 9, each.name)) << each.name;
        // The send leaves the caller's stream at its start, ready to be read again.
        EXPECT_EQ(data.Position(), 0) << each.name;
        const std::string written = Slurp(partner.outDir / each.name);
        EXPECT_EQ(written.find("oqxinfo"), std::string::npos) << each.name;
        if (each.exact)
            EXPECT_TRUE(written == each.written) << each.name; // not printed: a megabyte and more
        else
            EXPECT_THAT(written, testing::HasSubstr(each.written)) << each.name;
    }
}

TEST_F(Outgoing, AnUnknownPartnerMarksTheEntryFailed) {
    Spit(importDir / "order.edi", Interchange(DelforMessage("O3"), 1));
    Tick();
    ASSERT_EQ(Edi().MsgList_Out().GetCount(), 1);
    TMsgListItem& entry = Edi().MsgList_Out().GetMsg(0);
    // The regular import above has left a valid entry. `SendMessage` takes the partner from the
    // entry, so changing the key here is enough to make the lookup fail.
    entry.partnerID = "00000000";
    MemoryStream data(Interchange(DelforMessage("O3"), 1));
    EXPECT_FALSE(Edi().SendMessage(data, entry, 9, "again.edi"));
    EXPECT_EQ(entry.Action(TActionKind::send).state, 3);
    EXPECT_TRUE(Log().Contains("Unknown partner KeyCode \"00000000\"."));
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

TEST_F(Outgoing, DefaultXmlOfAnotherRootIsAnErrorAndNothingIsSent) {
    Spit(importDir / "order.edi", R"(<?xml version="1.0" encoding="UTF-8"?>
<SOMETHING_ELSE xmlns="http://schemas.velmora.example/qx5/v1/unedifact/delfor/96a"><unb/></SOMETHING_ELSE>)");
    // Waits for the file itself to arrive in the error folder, a narrower condition than the
    // general progress that `Tick` accepts.
    ASSERT_TRUE(RunUntil([&] {
        Edi().ImportTimerOnTimer();
        return FileExists(importDir / "EDIImport_Error/order.edi");
    }));
    EXPECT_TRUE(jobs.sent.empty());
    EXPECT_EQ(Edi().MsgList_Out().GetCount(), 0);
    // The namespace names DELFOR 96A, and the root expected by the import follows from that type;
    // the document's own root differs.
    EXPECT_TRUE(Log().Contains("Required root node \"UNEDIFACT_DELFOR_96A\" not found"))
        << testing::PrintToString(Log().Errors());
}

} // namespace
} // namespace qx5::test
