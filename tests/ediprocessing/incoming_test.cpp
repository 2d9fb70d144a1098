/*
 * Follows received EDI files from the queue through archive, inbox, printing and export, and
 * checks the files and log entries each step leaves. Receive writes a file and queues it; nothing
 * is processed until CheckQueue or a timer tick runs. An interchange with several messages becomes
 * a parent entry with one child for each message, while a single message is one entry. Export
 * rules have to be added before the file is processed. Further tests cover rotation, damaged
 * records, failing writes, the hourly limits on warnings and the building of target names.
 */
#include "automation/automation_manager.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/support/edifact_samples.h"
#include "edi/support/envelope_samples.h"
#include "edi/support/vda_samples.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "ediprocessing/target_names.h"
#include "foundation/db/data_base.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "support/full_disk.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using enum TAutoRuleType;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// DelforMessage puts its reference into the text as "PLAN-M1" and so on, which is how the tests
// tell the messages apart in exports and archive reads.
std::string ThreeMessages() {
    return Interchange(DelforMessage("M1") + DelforMessage("M2") + DelforMessage("M3"), 3);
}

class Incoming : public EdiProcessingTest {
protected:
    // With the fallback on, messages print on the default printer although no type has a printer
    // chosen. The test about an unchosen printer turns it off again.
    Incoming() : partner(AddEdiPartner("Acme")) { Settings().Set(kEdiPrinterFallback, true); }

    // A gpid of 0 means the next free number, starting at 1001, so files received without one
    // never share an id. The path is returned for tests that look at the received file afterwards.
    Path Receive(std::string_view name, std::string_view data, TGPID gpid = 0) {
        const Path file = Spit(partner.inDir / name, data);
        Bridge().PutIncoming(file, partner.keyCode, gpid == 0 ? ++lastGPID : gpid, 0);
        return file;
    }

    // The alias counts up so that each rule gets a name of its own. The bare type DELFOR fits
    // every release of it.
    void AddExportRule(std::string pattern, int counter = 0) {
        AddRule(arEDIExport, {.alias = "Export" + std::to_string(++rules),
                              .sourceKeyCode = partner.keyCode,
                              .sourceMsgType = "DELFOR",
                              .targetFilename = std::move(pattern),
                              .targetCounter = counter});
    }

    /// The inbox entry of the file of that name; null when there is none.
    TMsgListItem* EntryOf(std::string_view name) {
        // Compares with the name kept in the source action, which has no folder. The first match
        // wins, and the pointer leads into the list itself, so look the entry up again after the
        // queue has been processed.
        for (int i = 0; i < Edi().MsgList_In().GetCount(); ++i)
            if (Edi().MsgList_In().GetMsg(i).Action(TActionKind::source).extra == name)
                return &Edi().MsgList_In().GetMsg(i);
        return nullptr;
    }

    TestPartner partner;
    TGPID lastGPID = 1000;
    int rules = 0;
};

TEST_F(Incoming, AnInterchangeIsArchivedListedAndEachMessageExportedUnderItsOwnName) {
    // The star stands for the received name, so plan.edi is exported as plan.edi.out.
    AddExportRule("$DATA$\\Export\\*.out");
    Receive("plan.edi", ThreeMessages());
    CheckQueue();

    const auto records = ReadTable(DbFile("MessageLog.dbf"));
    // One record for the interchange and one for each of its three messages, in that order.
    ASSERT_EQ(records.size(), 4u) << testing::PrintToString(Log().Errors());
    EXPECT_EQ(records[0].fields.at("MSGCOUNT"), "3");
    EXPECT_EQ(records[0].fields.at("RECEIVER"), "2");
    EXPECT_EQ(records[0].fields.at("SENDER"), partner.keyCode);
    // Links are negative record numbers counted from 1. Child 1 is record 2: STARTIDX -1 leads to
    // its parent, record 1, and ENDIDX -3 to the next child. MSGCOUNT holds minus the child's
    // position from 0, so the children have 0, -1 and -2. ENDIDX 0 ends the chain at child 3.
    for (int child = 1; child <= 3; ++child) {
        SCOPED_TRACE(child);
        EXPECT_EQ(records[child].fields.at("STARTIDX"), "-1");
        EXPECT_EQ(records[child].fields.at("MSGCOUNT"), std::to_string(1 - child));
        EXPECT_EQ(records[child].fields.at("ENDIDX"), child < 3 ? std::to_string(-(child + 2)) : "0");
        EXPECT_EQ(records[child].fields.at("EXPSTATE"), "1");
    }
    // The data is stored once, for the whole interchange and byte for byte; the children share it.
    EXPECT_EQ(Slurp(DbFile("Messages.dat")), ThreeMessages());
    // The inbox keeps references only, as archive number and record: "!0:1" is record 1 of the
    // current archive. The children are found through the record.
    EXPECT_EQ(Slurp(Root() / "EDIInbox.dat"), "!0:1\r\n");

    // One received file, three messages: none overwrites another.
    const Path exported = Root() / "Export/plan.edi.out";
    EXPECT_THAT(Slurp(exported), testing::HasSubstr("PLAN-M1"));
    EXPECT_THAT(Slurp(exported.native() + "~0"), testing::HasSubstr("PLAN-M2"));
    EXPECT_THAT(Slurp(exported.native() + "~1"), testing::HasSubstr("PLAN-M3"));
    EXPECT_TRUE(FileExists(partner.inDir / "plan.edi")); // a transport's file stays where it was received
    EXPECT_EQ(Printed().size(), 3u);
    EXPECT_EQ(records[1].fields.at("PRNSTATE"), "1");

    // A later delivery of the same interchange replaces the entry, and an older export file.
    Receive("plan.edi", ThreeMessages());
    CheckQueue();
    // The four records are used again, and the export names start over: a file plan.edi.out~2
    // would mean that the old exports were taken for other messages.
    EXPECT_EQ(ReadTable(DbFile("MessageLog.dbf")).size(), 4u);
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 1);
    EXPECT_FALSE(FileExists(exported.native() + "~2"));
}

TEST_F(Incoming, ReadingAnEntryGivesItsOwnBytesAlsoAfterRotation) {
    // The first interchange fills the four records, so the second one finds the archive full. The
    // full archive moves to Backup under number 1, and a new one begins as number 0.
    Settings().Set(kEdiMaxEntries, 4);
    Receive("eins-ä.edi", ThreeMessages());
    CheckQueue();
    Receive("two.edi", Interchange(DelforMessage("X1"), 1));
    CheckQueue();

    ASSERT_TRUE(FileExists(DbFile("Backup/MessageLog1.dbf")));
    EXPECT_EQ(Slurp(DbFile("Backup/Messages1.dat")), ThreeMessages());
    // The older entry has to be rewritten from archive 0 to archive 1, or it would now lead to the
    // first record of the new archive.
    EXPECT_EQ(Slurp(Root() / "EDIInbox.dat"), "!1:1,!0:1\r\n");

    TMsgListItem& old = Edi().MsgList_In().GetMsg(0);
    ASSERT_EQ(old.GetChildCount(), 3);
    MemoryStream read;
    ASSERT_TRUE(Edi().GetMessageFromDB(old, read));
    EXPECT_EQ(read.Data(), ThreeMessages());
    // A child gives only its own message, not the whole interchange around it, though both lie in
    // the same data file.
    ASSERT_TRUE(Edi().GetMessageFromDB(old.GetMsgs(1), read));
    EXPECT_THAT(read.Data(), testing::HasSubstr("PLAN-M2"));
    EXPECT_THAT(read.Data(), testing::Not(testing::HasSubstr("PLAN-M1")));
    ASSERT_TRUE(Edi().GetMessageFromDB(Edi().MsgList_In().GetMsg(1), read));
    EXPECT_EQ(read.Data(), Interchange(DelforMessage("X1"), 1));

    // The lists come back from their files with their children.
    RestartAll();
    // Both entries come back, the first one still pointing to archive 1 and with its children read
    // from there.
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 2);
    EXPECT_EQ(Edi().MsgList_In().GetMsg(0).dbaseIdx, 1);
    EXPECT_EQ(Edi().MsgList_In().GetMsg(0).GetChildCount(), 3);
    // The archive keeps names in Windows-1252, and the list gives them back as they were.
    EXPECT_EQ(Edi().MsgList_In().GetMsg(0).Action(TActionKind::source).extra, "eins-ä.edi");
    EXPECT_EQ(ReadTable(DbFile("Backup/MessageLog1.dbf"))[0].fields.at("SRCEXTRA"), "eins-\xe4.edi");
}

TEST_F(Incoming, ManyMessagesReadAtOnceAreTheBytesThatEachReadGives) {
    Settings().Set(kEdiMaxEntries, 4);
    Receive("three.edi", ThreeMessages());
    CheckQueue();
    Receive("one.edi", Interchange(DelforMessage("X1"), 1));
    CheckQueue();
    Receive("two.edi", Interchange(DelforMessage("Y1") + DelforMessage("Y2"), 2));
    CheckQueue();
    ASSERT_TRUE(FileExists(DbFile("Backup/MessageLog1.dbf")));

    // Every record of both archives and some that are not there, backwards, as files and as single messages, and
    // then one of them more often than a batch holds.
    std::vector<ArchiveMessageRef> asked;
    // Three archives, seven records and four message indexes make 84 requests. Archive 2, record 0
    // and message 3 are among them to cover what does not exist. With the 1500 repeats that is
    // 1584.
    for (const int dbIndex : {1, 0, 2})
        for (RecNo record = 6; record >= 0; --record)
            for (const int msgIndex : {-1, 0, 1, 3})
                asked.push_back({dbIndex, record, msgIndex});
    asked.insert(asked.end(), 1500, {0, 1, -1});
    TMessageArchive& archive = Edi().Archive();
    std::vector<std::optional<Bytes>> read(asked.size());
    std::vector<int> visits(asked.size(), 0);
    archive.ReadMessages(asked, [&](std::size_t position, std::optional<BytesView> data) {
        // The reader reports by position in the request list, whatever order it reads in. Using
        // at() turns a position outside the list into an exception.
        ++visits.at(position);
        // The view is copied at once, because the comparison comes only after the whole read has
        // ended. No data means that the message could not be read.
        if (data)
            read[position] = Bytes(*data);
        return true;
    });
    std::size_t readable = 0;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const auto [dbIndex, record, msgIndex] = asked[i];
        SCOPED_TRACE(Format("archive %d, record %d, message %d", dbIndex, record, msgIndex));
        EXPECT_EQ(visits[i], 1);
        MemoryStream one;
        // The single read is the measure: the batch has to agree with it on what is readable and
        // on every byte.
        const bool single = archive.GetMessageFromDB(dbIndex, record, msgIndex, one);
        ASSERT_EQ(read[i].has_value(), single);
        if (single) {
            EXPECT_EQ(*read[i], one.Data());
            ++readable;
        }
    }
    // Keeps the test from passing on failures alone. At most 84 requests are not repeats, so the
    // count is reached only if the 1500 repeats are readable and more than ten others too.
    EXPECT_GT(readable, 1500u + 10u);

    // The reader may stop at any message.
    int calls = 0;
    // Returning false stops the reading. The first two calls return true, the third false, and no
    // fourth may follow.
    archive.ReadMessages(asked, [&](std::size_t, std::optional<BytesView>) { return ++calls < 3; });
    EXPECT_EQ(calls, 3);
}

TEST_F(Incoming, ADamagedChainNeverTakesTheRecordsOfAnotherInterchange) {
    Receive("one.edi", ThreeMessages());
    CheckQueue();
    Receive("other.edi", Interchange(DelforMessage("Y1") + DelforMessage("Y2"), 2));
    CheckQueue();
    {
        // The last child of the first interchange now points at its own parent's first child: a cycle,
        // and the parent claims the other interchange's child as its first.
        TDataBase table(DbFile("MessageLog.dbf"), DBMode::Write);
        // LoadSet counts from 1: records 1 to 4 belong to one.edi, with record 4 as its last
        // child, and 5 to 7 to other.edi. The block closes the table before the queue is processed
        // again.
        table.LoadSet(4);
        // -2 names record 2, the first child, as the one after the last. Anything following the
        // chain without a bound would go round for ever.
        table.Field("ENDIDX").SetAsInt(-2);
        table.SaveSet();
    }
    // The interchange comes again with two messages instead of three, so its old chain is walked
    // to use its records again.
    Receive("one.edi", Interchange(DelforMessage("M1") + DelforMessage("M2"), 2));
    CheckQueue();
    const auto records = ReadTable(DbFile("MessageLog.dbf"));
    // Still seven: the new delivery needed no new records.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_TRUE(records[3].deleted); // the third child is left over
    EXPECT_THAT(records[6].fields.at("ID2"), testing::Not(testing::IsEmpty()));
    EXPECT_EQ(records[6].fields.at("STARTIDX"), "-5"); // the other interchange keeps its child
    EXPECT_FALSE(records[6].deleted);
}

TEST_F(Incoming, ElevenFilesTakeTwoChecksAndVanishedOnesAreReported) {
    for (int i = 0; i < 11; ++i)
        Receive(Format("f%02d.edi", i), Interchange(DelforMessage(Format("N%d", i)), 1));
    // Starts a single check instead of waiting for the queue to empty. A check takes ten files, so
    // exactly one of the eleven is left for the next batch.
    Edi().CheckEDIQueue();
    ASSERT_TRUE(RunUntil([&] { return Bridge().Queue()->Count() == 1; }));
    ASSERT_TRUE(RunUntil([&] { return Bridge().Queue()->Count() == 0; })); // the next batch follows at once
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 11);

    // Two entries that cannot be processed: a file that does not exist, and an existing file for a
    // partner that does not. Both are reported and still leave the queue, so they cannot block
    // what comes after them.
    Bridge().PutIncoming(partner.inDir / "gone.edi", partner.keyCode, 5, 0);
    Bridge().PutIncoming(partner.inDir / "f00.edi", "00000000", 6, 0);
    CheckQueue();
    EXPECT_TRUE(Log().Contains("File \"" + (partner.inDir / "gone.edi").native() + "\" not found."));
    EXPECT_TRUE(Log().Contains("Partner ID \"00000000\" not found"));
    EXPECT_EQ(Bridge().Queue()->Count(), 0u);
}

TEST_F(Incoming, APrefilterThatBlocksKeepsAnExternalFileAndOneThatFailsArchivesNothing) {
    // The two scripts differ only in the result they set: fiAbort blocks the file on purpose,
    // while 7 is taken as a failure.
    const std::string filter = "procedure Filter(var InStream, OutStream: TStream; var Res: Integer); begin %s end;";
    PutFile("$MSGS$\\Filter\\block.flt", Format(filter, "Res := fiAbort"));
    PutFile("$MSGS$\\Filter\\broken.flt", Format(filter, "Res := 7"));
    const Path folder = Root() / "External";
    Bridge().PutIncomingExtEDI(Spit(folder / "a.edi", ThreeMessages()), partner.keyCode, {}, false, "block", 1);
    Bridge().PutIncomingExtEDI(Spit(folder / "b.edi", ThreeMessages()), partner.keyCode, {}, false, "broken", 2);
    CheckQueue();
    // A blocked file stays in its folder, one whose filter failed goes to Backup, and neither
    // reaches the inbox.
    EXPECT_TRUE(FileExists(folder / "a.edi"));
    EXPECT_TRUE(FileExists(folder / "Backup/b.edi"));
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 0);
}

TEST_F(Incoming, ExternalEdiFilesAreTakenAtTheNextTickAndMoveToBackupBesideAnEarlierOne) {
    const Path folder = Root() / "External";
    const Path file = Spit(folder / "x.edi", ThreeMessages());
    // With an interval of an hour, only the arrival of an external file can explain a check at the
    // second tick.
    Settings().Set(kEdiImportTimerIntervall, 3600);
    // The first tick checks at once. It has to be over before the file is queued, or that check
    // could take the file and prove nothing.
    Bridge().TimerProc(); // its first check
    ASSERT_TRUE(RunUntil([&] { return !Edi().Busy(); }));
    Bridge().PutIncomingExtEDI(file, partner.keyCode, {}, false, {}, 77);
    Bridge().TimerProc();
    EXPECT_TRUE(RunUntil([&] { return FileExists(folder / "Backup/x.edi"); })) << "long before the interval";
    Spit(folder / "x.edi", ThreeMessages());
    // The same name comes a second time while the first copy is still in Backup. It gets the
    // suffix ~0 and the earlier copy stays.
    Bridge().PutIncomingExtEDI(file, partner.keyCode, {}, false, {}, 78);
    CheckQueue();
    EXPECT_TRUE(FileExists(folder / "Backup/x.edi~0"));
}

TEST_F(Incoming, AFullDiskLosesNoFileAndPartnersOfOneNameKeepTheirOwnEntries) {
    // The same name but another key code. Entries and rules have to go by the key code.
    const TestPartner twin = AddEdiPartner("Acme");
    AddExportRule("$DATA$\\Export\\*.first");
    const Path file = Receive("big.edi", ThreeMessages());
    {
        // While this object lives, a file cannot grow beyond 100 bytes, so archiving the
        // interchange fails. The limit ends with the block, and the check after it works again.
        const FileSizeLimit fullDisk(100);
        CheckQueue();
    }
    EXPECT_TRUE(Log().Contains("Adding message reference to inbox failed"));
    ASSERT_EQ(Bridge().Queue()->Count(), 1u); // it waits for the next check
    CheckQueue();
    EXPECT_EQ(Bridge().Queue()->Count(), 0u);
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 1);
    // The failed attempt leaves no half-written data behind: the archive holds the interchange
    // exactly once.
    EXPECT_EQ(Slurp(DbFile("Messages.dat")), ThreeMessages());

    // The other "Acme" gets its own entry and none of the first one's exports.
    Spit(twin.inDir / "twin.edi", Interchange(DelforMessage("T1"), 1));
    Bridge().PutIncoming(twin.inDir / "twin.edi", twin.keyCode, 999, 0);
    CheckQueue();
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 2);
    EXPECT_EQ(Edi().MsgList_In().GetMsg(1).partnerID, twin.keyCode);
    EXPECT_FALSE(FileExists(Root() / "Export/twin.edi.first"));
    EXPECT_TRUE(FileExists(Root() / "Export/big.edi.first"));
}

TEST_F(Incoming, AnInboxThatCannotBeSavedIsToldOnceAndSavedWithItsNextChange) {
    // A folder where the inbox's file goes: its save fails after the message was archived, as on a full disk.
    const Path inbox = Root() / "EDIInbox.dat";
    std::filesystem::remove(inbox);
    // The folder inside makes the obstacle non-empty, so that it can neither be replaced by a file
    // nor removed as an empty folder.
    ForceDirectories(inbox / "in-the-way");
    for (const char* name : {"one.edi", "two.edi"}) {
        Receive(name, Interchange(DelforMessage(name), 1));
        CheckQueue();
    }
    // Two saves fail, one for each file, but the error is logged once.
    EXPECT_EQ(std::ranges::count_if(Log().Errors(),
                                    [](const std::string& text) {
                                        return text.find("The inbox was not saved; it is saved again with its next "
                                                         "change.") != std::string::npos;
                                    }),
              1)
        << testing::PrintToString(Log().Errors());
    // List and archive are complete all the same; only the file of the inbox is behind.
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 2);
    EXPECT_EQ(ReadTable(DbFile("MessageLog.dbf")).size(), 2u);

    std::filesystem::remove_all(inbox);
    Receive("three.edi", Interchange(DelforMessage("three"), 1));
    CheckQueue();
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 3);
    // Each entry is written with one exclamation mark, so three marks mean that the two unsaved
    // entries were saved along with the third.
    EXPECT_EQ(std::ranges::count(Slurp(inbox), '!'), 3) << Slurp(inbox);
}

TEST_F(Incoming, AnInboxWhoseSaveFailedIsSavedAtTheStopOrToldLost) {
    const Path inbox = Root() / "EDIInbox.dat";
    // Used twice, because the test clears the way in between to let the stop save the inbox.
    const auto block = [&] {
        std::filesystem::remove(inbox);
        ForceDirectories(inbox / "in-the-way");
    };
    constexpr std::string_view kLost = "The inbox was not saved; its changes since its last save are lost.";
    const auto told = [&](const std::vector<std::string>& errors) {
        return std::ranges::count_if(errors,
                                     [&](const std::string& error) { return error.find(kLost) != std::string::npos; });
    };
    // Nothing changes the list after the failed save: the stop is its last chance.
    block();
    Receive("one.edi", Interchange(DelforMessage("one"), 1));
    CheckQueue();
    std::filesystem::remove_all(inbox);
    // RestartAll returns the errors, which is how a message logged during the stop can still be
    // checked here.
    EXPECT_EQ(told(RestartAll()), 0);
    EXPECT_EQ(std::ranges::count(Slurp(inbox), '!'), 1) << Slurp(inbox);
    // The list is now the one loaded from the file, so the entry really got there.
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 1);

    // Failing at the stop too, the loss is told.
    block();
    Receive("two.edi", Interchange(DelforMessage("two"), 1));
    CheckQueue();
    // The folder is still in the way during this stop, so the last attempt fails as well.
    const std::vector<std::string> errors = RestartAll();
    EXPECT_EQ(told(errors), 1) << testing::PrintToString(errors);
    std::filesystem::remove_all(inbox);
}

TEST_F(Incoming, AFailedRuleIsNotHiddenByALaterOneAndDefaultXmlNeedsItsStructure) {
    AddRule(arEDIExport, {.alias = "AsXml",
                          .sourceKeyCode = partner.keyCode,
                          .sourceMsgType = "DELFOR",
                          .targetFilename = "$DATA$\\Export\\*.xml",
                          .saveAsDefXML = true});
    AddRule(arEDIExport, {.alias = "Typed",
                          .sourceKeyCode = partner.keyCode,
                          .sourceMsgType = "DELFOR|96A|",
                          .targetFilename = "$DATA$\\Export\\*.typed.xml",
                          .saveAsDefXML = true});
    AddExportRule("$DATA$\\Export\\*.plain");
    // A bare message type takes every release, and each message is written by its own type's structure.
    Receive("one.edi", Interchange(DelforMessage("X1"), 1));
    CheckQueue();
    EXPECT_THAT(Slurp(Root() / "Export/one.edi.xml"), testing::HasSubstr("PLAN-X1"));
    EXPECT_THAT(Slurp(Root() / "Export/one.edi.typed.xml"), testing::HasSubstr("PLAN-X1"));
    EXPECT_FALSE(Log().Contains("Error converting to default XML format"));

    // Without the structure file the message can still be archived and copied, but not turned into
    // XML. Both XML rules fail for the second file, while the plain one works.
    std::filesystem::remove(StructurePath("DELFOR_D96A.msg"));
    Receive("two.edi", Interchange(DelforMessage("X2"), 1));
    CheckQueue();
    EXPECT_FALSE(FileExists(Root() / "Export/two.edi.xml"));
    EXPECT_TRUE(Log().Contains("Error converting to default XML format"));
    EXPECT_TRUE(FileExists(Root() / "Export/two.edi.plain"));
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 2);
    // State 1 is a complete export and 2 one with a failed rule. The plain rule runs last and
    // succeeds, yet the state of two.edi stays 2.
    EXPECT_EQ(EntryOf("one.edi")->Action(TActionKind::exportState).state, 1);
    EXPECT_EQ(EntryOf("two.edi")->Action(TActionKind::exportState).state, 2);
}

TEST_F(Incoming, ALargeMessageIsExportedAsTheXmlOfItsTree) {
    AddRule(arEDIExport, {.alias = "AsXml",
                          .sourceKeyCode = partner.keyCode,
                          .sourceMsgType = "DESADV",
                          .targetFilename = "$DATA$\\Export\\*.xml",
                          .saveAsDefXML = true});
    const std::string data = LargeDesadv(1); // its XML passes through a temporary file
    Receive("large.edi", data);
    CheckQueue();
    MemoryStream tree;
    // The expected text is built straight from the message, without queue or rules, and with the
    // same indentation as the export. The comparison is of whole files, so a piece lost or doubled
    // on the way would show.
    TDataModel2XML::Data2XML(ReadMessage("DESADV_D96A.msg", data, ReadingParams(false))).Save(tree, {.indent = true});
    EXPECT_EQ(Slurp(Root() / "Export/large.edi.xml"), tree.Data());
    EXPECT_EQ(EntryOf("large.edi")->Action(TActionKind::exportState).state, 1);
}

TEST_F(Incoming, EachMessageIsWrittenAsDefaultXmlWithOrWithoutItsOwnGroup) {
    AddRule(arEDIExport, {.alias = "AsXml",
                          .sourceKeyCode = partner.keyCode,
                          .sourceMsgType = "DELFOR|96A|",
                          .targetFilename = "$DATA$\\Export\\*.xml",
                          .saveAsDefXML = true});
    // The file without a group stands between two with one and all three go through in one check,
    // so a group kept from the message before would show up in plain.edi.
    Receive("grouped.edi", Interchange(FunctionalGroup(DelforMessage("G1")), 1));
    Receive("plain.edi", Interchange(DelforMessage("P1"), 1));
    Receive("again.edi", Interchange(FunctionalGroup(DelforMessage("G2")), 1));
    CheckQueue();
    for (const auto& [name, grouped] : {std::pair{"grouped", true}, {"plain", false}, {"again", true}}) {
        const std::string xml = Slurp(Root() / "Export" / (std::string(name) + ".edi.xml"));
        // The UNG segment opens a functional group; its element may appear only where the file had
        // one.
        EXPECT_EQ(xml.find("<ung>") != std::string::npos, grouped) << name;
        EXPECT_THAT(xml, testing::HasSubstr("<f1004>PLAN-")) << name;
    }
}

TEST_F(Incoming, TheTimerChecksTheQueueByItsIntervalAndExpiresOldEntriesHourly) {
    // The test sets the time itself; it moves only through Advance, which makes the limits below
    // exact.
    TestClock clock(DateTime::From({2025, 6, 1, 8}));
    Receive("old.edi", Interchange(DelforMessage("OLD"), 1));
    CheckQueue();
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 1);
    // After 15 days the first entry is past its keeping time, while the new file is received on
    // the day of the check.
    clock.Advance(std::chrono::days(15));
    Receive("new.edi", Interchange(DelforMessage("NEW"), 1));

    Bridge().TimerProc(); // the first tick does both: the old entry goes, the new file comes
    ASSERT_TRUE(RunUntil([&] { return !Edi().Busy(); }));
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 1);
    EXPECT_EQ(Edi().MsgList_In().GetMsg(0).info.id2, "NEW");

    Receive("later.edi", Interchange(DelforMessage("LATER"), 1));
    // Nine seconds after the last check a tick does nothing; with one second more the interval of
    // ten seconds is reached.
    clock.Advance(std::chrono::seconds(9));
    Bridge().TimerProc();
    // Lets a check that was wrongly started run, so that the count below would show it.
    ProcessEvents();
    EXPECT_EQ(Bridge().Queue()->Count(), 1u);
    clock.Advance(std::chrono::seconds(1));
    Bridge().TimerProc();
    ASSERT_TRUE(RunUntil([&] { return Bridge().Queue()->Count() == 0 && !Edi().Busy(); }));
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 2);
}

TEST_F(Incoming, EachDamagedEnvelopeIsReportedOnceOnArrivalAndSoundOnesPassSilently) {
    const std::string extra = "Acme / ";
    for (const char* section :
         {"EDIFACTDELFOR96A", "ASCX12PO", "ASCX12IN", "ASCX12FA", "ASCX12PS", "4905", "4913", "4913Protocol"})
        Settings().SetSetting(Format("EDI|%s|Printer", section), "Office");
    // Exports read each message again, and say no more of what its arrival has told.
    for (const char* type : {"DELFOR", "PO", "IN", "FA", "PS", "4905", "4913"}) {
        AddRule(arEDIExport, {.alias = std::string("Raw") + type,
                              .sourceKeyCode = partner.keyCode,
                              .sourceMsgType = type,
                              .targetFilename = "$DATA$\\Raw\\*"});
        AddRule(arEDIExport, {.alias = std::string("Xml") + type,
                              .sourceKeyCode = partner.keyCode,
                              .sourceMsgType = type,
                              .targetFilename = "$DATA$\\Xml\\*.xml",
                              .saveAsDefXML = true});
    }
    for (const EnvelopeSample& sample : EnvelopeSamples()) {
        SCOPED_TRACE(sample.name);
        // Each sample is judged by its own log entries only.
        Log().Clear();
        Receive(sample.name, sample.data);
        CheckQueue();
        // Collects the full texts of one severity, so that a finding logged at the wrong level
        // fails the test.
        const auto found = [&](TSWMessageType type) {
            std::vector<std::string> texts;
            for (const TSWMessageData& message : Log().Messages())
                if (message.messageType == type)
                    texts.push_back(message.FullText());
            return texts;
        };
        // Data from outside is quoted on one line.
        for (const std::string& text : Log().Texts())
            EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        const auto warnings = found(TSWMessageType::smtWarning);
        const auto errors = found(TSWMessageType::smtError);
        const TMsgListItem* entry = EntryOf(sample.name);
        // From here a sample takes one of four ways. Refused means one error and no entry. With
        // isError the message is archived, but its finding is an error. With isHint the finding is
        // only a hint. Otherwise it is a warning, or nothing at all when the finding is empty.
        if (sample.refused) {
            EXPECT_THAT(errors, ElementsAre(AllOf(HasSubstr(sample.finding), HasSubstr(extra + sample.name))));
            EXPECT_THAT(warnings, IsEmpty());
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr) << testing::PrintToString(Log().Texts());
        // The entry holds its fields in ANSI, while the samples are written in UTF-8.
        EXPECT_EQ(entry->info.type, ToAnsi(sample.type));
        EXPECT_EQ(entry->info.date, ToAnsi(sample.date));
        EXPECT_EQ(entry->info.custNo, ToAnsi(sample.custNo));
        // A single message has no children, so the count is compared only for several.
        if (sample.messages > 1) {
            EXPECT_EQ(entry->GetChildCount(), sample.messages);
        }
        if (!sample.id1.empty()) {
            EXPECT_EQ(entry->info.id1, ToAnsi(sample.id1));
        }
        if (sample.isError) {
            // A message that cannot be read cannot be printed either, which is said without naming the file again.
            std::vector<std::string> aboutIt;
            // Only one error may name the file: the finding at its arrival. Errors from printing
            // and export are split off here and checked next.
            std::ranges::copy_if(errors, std::back_inserter(aboutIt),
                                 [&](const std::string& text) { return text.find(sample.name) != std::string::npos; });
            EXPECT_THAT(aboutIt, ElementsAre(AllOf(HasSubstr(sample.finding), HasSubstr(extra + sample.name))));
            EXPECT_THAT(warnings, IsEmpty());
            // Printing and exports only say what they did not do.
            for (const std::string& text : errors)
                if (text.find(sample.name) == std::string::npos) {
                    // Later errors point back to the first one instead of repeating it.
                    EXPECT_THAT(text, HasSubstr("reported at its arrival"));
                }
            continue;
        }
        EXPECT_THAT(errors, IsEmpty());
        if (sample.isHint) {
            EXPECT_THAT(warnings, IsEmpty());
            EXPECT_THAT(found(TSWMessageType::smtHint),
                        ElementsAre(AllOf(HasSubstr(sample.finding), HasSubstr(extra + sample.name))));
        } else if (sample.finding.empty())
            EXPECT_THAT(warnings, IsEmpty());
        else
            EXPECT_THAT(warnings, ElementsAre(AllOf(HasSubstr(sample.finding), HasSubstr(extra + sample.name))));
    }
}

TEST_F(Incoming, WithoutAPrinterAutomaticPrintingWarnsOnceAnHourAndFailsNoMessage) {
    TestClock clock(DateTime::From({2026, 12, 29, 8}));
    // No printer is installed at all, so the fallback set by the fixture finds nothing either.
    SetPrinterNames({});
    const std::string warning = "Automatic printing of EDI messages is set, but no printer is installed.";
    // Receives one message and returns its print state. The reference has to differ from call to
    // call, or the new file would count as a later delivery of the one before.
    const auto received = [&](std::string_view name, std::string_view reference) {
        Receive(name, Interchange(DelforMessage(reference), 1));
        CheckQueue();
        return EntryOf(name)->Action(TActionKind::print).state;
    };
    EXPECT_EQ(received("a.edi", "A"), PRINTSTATE_NOTPRINTED);
    // At 59 minutes the second message is not printed either but adds no warning. The third, at 60
    // minutes, brings the second warning.
    clock.Advance(std::chrono::minutes(59));
    EXPECT_EQ(received("b.edi", "B"), PRINTSTATE_NOTPRINTED);
    EXPECT_THAT(Log().Warnings(), ElementsAre(HasSubstr(warning)));
    clock.Advance(std::chrono::minutes(1));
    received("c.edi", "C");
    EXPECT_THAT(Log().Warnings(), ElementsAre(HasSubstr(warning), HasSubstr(warning)));
    EXPECT_THAT(Log().Errors(), IsEmpty());
    EXPECT_TRUE(Printed().empty());

    SetPrinterNames({"Office"});
    // A printer installed later is used from the next message on, without a restart.
    EXPECT_EQ(received("d.edi", "D"), PRINTSTATE_PRINTED);
}

// A printer that is there but not chosen for the type, with no default printer to fall back on, counts as none.
TEST_F(Incoming, WithoutAPrinterChosenAutomaticPrintingWarnsOnceAnHourAndFailsNoMessage) {
    TestClock clock(DateTime::From({2026, 12, 29, 8}));
    SetPrinterNames({"Office"});
    // Undoes what the fixture set: without the fallback, the installed printer does not count
    // until it is chosen for the type.
    Settings().Set(kEdiPrinterFallback, false);
    const std::string warning = "Automatic printing of EDI messages is set, but no printer is chosen for";
    const auto received = [&](std::string_view name, std::string_view reference) {
        Receive(name, Interchange(DelforMessage(reference), 1));
        CheckQueue();
        return EntryOf(name)->Action(TActionKind::print).state;
    };
    EXPECT_EQ(received("a.edi", "A"), PRINTSTATE_NOTPRINTED);
    clock.Advance(std::chrono::minutes(59));
    EXPECT_EQ(received("b.edi", "B"), PRINTSTATE_NOTPRINTED);
    EXPECT_THAT(Log().Warnings(), ElementsAre(HasSubstr(warning)));
    clock.Advance(std::chrono::minutes(1));
    received("c.edi", "C");
    EXPECT_THAT(Log().Warnings(), ElementsAre(HasSubstr(warning), HasSubstr(warning)));
    EXPECT_THAT(Log().Errors(), IsEmpty());
    EXPECT_TRUE(Printed().empty());

    // The section is named after the standard, type and release of the message, here EDIFACT,
    // DELFOR and 96A.
    Settings().SetSetting("EDI|EDIFACTDELFOR96A|Printer", "Office");
    EXPECT_EQ(received("d.edi", "D"), PRINTSTATE_PRINTED);
}

TEST_F(Incoming, ABrokenStructureIsReadAtArrivalWhereNothingElseReadsTheMessage) {
    // Without a printer and without export rules, the arrival is the only step that could read the
    // message's structure.
    SetPrinterNames({});
    const auto samples = EnvelopeSamples();
    const auto broken = std::ranges::find(samples, "structure-second-bgm.edi", &EnvelopeSample::name);
    // The iterator is used right below, and using the end iterator would be undefined.
    ASSERT_NE(broken, samples.end());
    // Gathers hints, warnings and errors that name the file, so a second mention at another
    // severity is caught too.
    const auto aboutIt = [this](std::string_view name) {
        std::vector<std::string> texts;
        using enum TSWMessageType;
        for (const std::string& text : Log().Texts({smtHint, smtWarning, smtError}))
            if (text.find(name) != std::string::npos)
                texts.push_back(text);
        return texts;
    };
    Receive(broken->name, broken->data);
    CheckQueue();
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr(broken->finding)));
    EXPECT_THAT(aboutIt(broken->name), ElementsAre(HasSubstr(broken->finding)));

    // Without its structure file the messages are archived, and the file is named in one hint.
    ASSERT_TRUE(DeleteFile(StructurePath(PrefMsgStructFile("DELFOR|96A|"))));
    Log().Clear();
    // The changed reference makes this an interchange of its own and not a repeat of the one
    // already archived.
    Receive("unchecked.edi", ReplaceAll(broken->data, "R11", "R13"));
    CheckQueue();
    EXPECT_NE(EntryOf("unchecked.edi"), nullptr);
    // Without its structure file the same broken message raises no error: it cannot be checked,
    // and that is told as a hint.
    EXPECT_THAT(Log().Errors(), IsEmpty());
    EXPECT_THAT(aboutIt("unchecked.edi"), ElementsAre(HasSubstr("No structure file for message type \"DELFOR|96A|\"")));
}

TEST_F(Incoming, X12DatesAndTimesReachTheXmlExportWholeAndADateThatIsNoneFailsIt) {
    AddRule(arEDIExport, {.alias = "AsXml",
                          .sourceKeyCode = partner.keyCode,
                          .sourceMsgType = "PO",
                          .targetFilename = "$DATA$\\Export\\*.xml",
                          .saveAsDefXML = true});
    Receive("order.x12", X12Orders(StandardIsa()));
    // Month 13 and day 32 keep the length of eight digits, so only a check of the date itself can
    // find it.
    std::string bad = ReplaceAll(X12Orders(StandardIsa()), "**20261229~", "**20261332~");
    // Another control number, so that the second file does not replace the entry of the first.
    bad = ReplaceAll(bad, "000000042", "000000043");
    Receive("bad.x12", bad);
    CheckQueue();

    const std::string xml = Slurp(Root() / "Export/order.x12.xml");
    EXPECT_THAT(xml, HasSubstr(">2026-12-29<"));
    EXPECT_THAT(xml, HasSubstr(">19:53:35<")); // GS05 keeps its seconds
    EXPECT_THAT(xml, Not(HasSubstr("Error")));
    EXPECT_EQ(EntryOf("order.x12")->Action(TActionKind::exportState).state, 1);

    // No export file is left behind when a value cannot be converted, and the state of the entry
    // is 2.
    EXPECT_FALSE(FileExists(Root() / "Export/bad.x12.xml"));
    EXPECT_TRUE(Log().Contains("holds \"20261332\", which is no valid date."));
    EXPECT_EQ(EntryOf("bad.x12")->Action(TActionKind::exportState).state, 2);
}

TEST(TargetNames, NamesFromOutsideGoInLiterallyAndNeverLeaveTheirFolder) {
    CoreServices core;
    // The counter is passed by reference: counter goes in, and nextCounter is what BuildTargetName
    // has to leave in it.
    struct Case {
        std::string pattern, source, script;
        int counter;
        std::string name;
        int nextCounter;
    };
    // Four # signs take the counter with four digits: 7 gives 0007 and leaves 8. 12345 has no room
    // there, so the count starts over with 0000 and leaves 1. Without a # the counter is
    // untouched. The names put in are not expanded again: the # and $DATA$ of "x#y$DATA$" stay as
    // they are.
    const Case cases[] = {
        {"/out/*.edi", "a.txt", "", 0, "/out/a.txt.edi", 0},
        {"/out/ORD####.txt", "a", "", 7, "/out/ORD0007.txt", 8},
        {"/out/ORD####.txt", "a", "", 12345, "/out/ORD0000.txt", 1},
        {"/out/$scriptname$", "a", "", 0, "/out/default.out", 0},
        {"/out/$SCRIPTNAME$", "a", "sub/b.out", 0, "/out/b.out", 0},
        {"/out/#_*", "x#y$DATA$", "", 3, "/out/3_x#y$DATA$", 4},
        {"/out/*", "C:\\Odette\\In\\plan.edi", "", 0, "/out/plan.edi", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.pattern + " " + test.source);
        int counter = test.counter;
        const TargetName name = BuildTargetName({test.pattern, test.source, test.script}, counter);
        EXPECT_EQ(name.file.native(), test.name);
        EXPECT_EQ(counter, test.nextCounter);
    }
    int counter = 0;
    // A name that climbs out of its folder throws, whether it comes from the source file or the
    // script and with either kind of slash. Folders in front of a plain name, as in "sub/b.out",
    // are just cut off.
    EXPECT_THROW(BuildTargetName({"/out/*", "../../etc/passwd", ""}, counter), Exception);
    EXPECT_THROW(BuildTargetName({"/out/$SCRIPTNAME$", "a", "..\\x"}, counter), Exception);
}

/// The sample of that name.
EnvelopeSample SampleNamed(std::string_view name) {
    const auto samples = EnvelopeSamples();
    const auto found = std::ranges::find(samples, name, &EnvelopeSample::name);
    // Returns a copy, since the list ends with this function. A name that does not exist gives an
    // empty sample, so the test then receives an empty file.
    return found == samples.end() ? EnvelopeSample{} : *found;
}

/// What sha256sum, which shares no code with us, says of the file.
std::string Sha256Of(const Path& file) {
    // The file goes in through standard input, so the output begins with the digest, whose 64
    // hexadecimal digits are all that is kept.
    return ShellOutput("sha256sum < " + ShellQuote(file.native())).substr(0, 64);
}

TEST_F(Incoming, RawCopiesAreTheBytesAsReceivedAndEachInterchangeIsAUnitOfItsOwn) {
    // Each type gets a raw and an XML rule, so the same arrival can be compared both as bytes and
    // as structure.
    for (const char* type : {"DELFOR", "PO", "IN", "FA"}) {
        for (const bool xml : {false, true})
            AddRule(arEDIExport, {.alias = std::string(type) + (xml ? "Xml" : "Raw"),
                                  .sourceKeyCode = partner.keyCode,
                                  .sourceMsgType = type,
                                  .targetFilename = xml ? "$DATA$\\Xml\\*.xml" : "$DATA$\\Raw\\*",
                                  .saveAsDefXML = xml});
    }
    const std::string una = "UNA:+.? '\r\n";
    // The line breaks after the segments carry no meaning in EDIFACT, but they are bytes as
    // received, and the raw copies have to keep them.
    const std::string m1 = ReplaceAll(DelforMessage("1"), "'", "'\r\n");
    const std::string m2 = ReplaceAll(DelforMessage("2"), "'", "'\r\n");
    const std::string unb = "UNB+UNOC:3+SENDER:14+RECEIVER+261229:0400+R1'\r\n";
    const Path one = Receive("one.edi", una + unb + m1 + "UNZ+1+R1'\r\n");
    const std::string unb2 = ReplaceAll(unb, "R1", "R2");
    Receive("two.edi", una + unb2 + m1 + m2 + "UNZ+2+R2'\r\n");
    const Path acknowledgments = Receive("three.x12", SampleNamed("x12-three-997.x12").data);
    Receive("mixed.x12", SampleNamed("x12-invoice-and-order.x12").data);
    const Path empty = Receive("empty.edi", "");
    // Keeps each sample beside the path it was received under, for the comparison after the queue
    // is done.
    std::vector<std::pair<Path, EnvelopeSample>> marked;
    for (const char* name : {"bom-una.edi", "bom-unb.edi", "bom-isa.x12"})
        marked.emplace_back(Receive(name, SampleNamed(name).data), SampleNamed(name));
    const Path unreadable = Receive("unreadable.x12", SampleNamed("isa16-missing.x12").data);
    CheckQueue();

    // A byte order mark is skipped for reading and kept in the copies.
    for (const auto& [file, sample] : marked) {
        SCOPED_TRACE(sample.name);
        EXPECT_EQ(Sha256Of(Root() / "Raw" / sample.name), Sha256Of(file));
        EXPECT_THAT(Slurp(Root() / "Xml" / (sample.name + ".xml")), AnyOf(HasSubstr("<f1004>"), HasSubstr("<beg03>")));
    }

    // One message, one interchange: the copy is the file. Two: each copy is its message inside the envelope as sent.
    EXPECT_EQ(Sha256Of(Root() / "Raw/one.edi"), Sha256Of(one));
    // Header and message are as sent, but the trailer is adapted: UNZ+2 becomes UNZ+1, since each
    // copy holds one message.
    EXPECT_EQ(Slurp(Root() / "Raw/two.edi"), una + unb2 + m1 + "UNZ+1+R2'\r\n");
    EXPECT_EQ(Slurp(Root() / "Raw/two.edi~0"), una + unb2 + m2 + "UNZ+1+R2'\r\n");
    TMsgListItem* entry = EntryOf("one.edi");
    ASSERT_NE(entry, nullptr);
    MemoryStream archived;
    ASSERT_TRUE(Edi().GetMessageFromDB(*entry, archived));
    // The archive as well gives back the exact bytes of the file.
    EXPECT_EQ(archived.Data(), Slurp(one));

    // Three interchanges: three messages, each exported with its own envelope around its own group.
    const std::string sent = Slurp(acknowledgments);
    std::vector<std::string> interchanges;
    // Cuts the file after the line of each IEA segment, which ends an interchange. Each piece
    // starts where the one before stopped, so together they are the whole file.
    for (std::size_t start = 0; start < sent.size();) {
        const std::size_t end = sent.find("IEA", start);
        interchanges.push_back(sent.substr(start, sent.find('\n', end) + 1 - start));
        start += interchanges.back().size();
    }
    ASSERT_EQ(interchanges.size(), 3u);
    EXPECT_EQ(EntryOf("three.x12")->GetChildCount(), 3);
    int n = 0;
    for (const char* suffix : {"", "~0", "~1"}) {
        EXPECT_EQ(Slurp(Root() / (std::string("Raw/three.x12") + suffix)), interchanges[n]);
        const std::string xml = Slurp(Root() / (std::string("Xml/three.x12.xml") + suffix));
        // The raw comparison above uses n as an index from 0; only here is it raised, so the first
        // file is checked for control number 000000101.
        const std::string control = Format("00000010%d", ++n);
        EXPECT_THAT(xml, HasSubstr("<isa13>" + control + "</isa13>"));
        EXPECT_THAT(xml, HasSubstr("<iea02>" + control + "</iea02>"));
        // The first and the last occurrence are the same, so there is exactly one envelope and one
        // group.
        EXPECT_EQ(xml.find("<isa>"), xml.rfind("<isa>"));
        EXPECT_EQ(xml.find("<gs>"), xml.rfind("<gs>"));
    }

    // Groups of two types reach the rules of each.
    EXPECT_THAT(Slurp(Root() / "Xml/mixed.x12.xml"), AllOf(HasSubstr("<gs01>IN</gs01>"), Not(HasSubstr("<gs01>PO"))));
    EXPECT_THAT(Slurp(Root() / "Xml/mixed.x12.xml~0"), AllOf(HasSubstr("<gs01>PO</gs01>"), HasSubstr("<iea01>1<")));
    // Everything else in this test passes without an error, and these two come in the order the
    // files were received.
    EXPECT_THAT(Log().Errors(), ElementsAre("File \"empty.edi\" is empty.", HasSubstr("unreadable.x12")));

    // An empty file is kept aside; one that cannot be read stays where it was received, which is where the
    // operator looks for what a partner sent. Neither is met again.
    EXPECT_FALSE(FileExists(empty));
    EXPECT_TRUE(FileExists(partner.inDir / "Error/empty.edi"));
    EXPECT_TRUE(FileExists(unreadable));
    EXPECT_FALSE(FileExists(partner.inDir / "Error/unreadable.x12"));
    // The second check has to be silent, which shows that neither file is still in the queue.
    Log().Clear();
    CheckQueue();
    EXPECT_THAT(Log().Errors(), IsEmpty());
}

// The records of a large file are judged whole, wherever a piece of its reading ends.
TEST_F(Incoming, AShortRecordFarIntoALargeFileIsNamedWhereItIs) {
    std::vector<std::string> records;
    const std::vector<std::string> message = CallOffRecords();
    // Whole messages are added until 40,000 records are reached, so the number may end a little
    // above that.
    while (records.size() < 40'000)
        records.insert(records.end(), message.begin(), message.end());
    // The last record but one, far behind the start, so counting has to stay right over the whole
    // file.
    const std::size_t shortOne = records.size() - 2;
    const std::string type = records[shortOne].substr(0, 3);
    // Takes one byte off: 128 become 127. The line break after it still ends the record, so the
    // next one is not shifted.
    records[shortOne].pop_back();
    Receive("large.vda", VdaFile(records, "\r\n"));
    CheckQueue();
    // Each record is one row, so row and record number are the same, and both count from 1 while
    // the index counts from 0. Only this one record may be reported.
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr(Format("Record %d of type \"%s\" is 127 bytes long, but a VDA "
                                                             "record has 128. (row %d, col 1, record %d)",
                                                             shortOne + 1, type, shortOne + 1, shortOne + 1))));
}

} // namespace
} // namespace qx5::test
