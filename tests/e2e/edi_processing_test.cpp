/*
 * Starts the engine on a prepared data root, feeds it EDIFACT files through watched folders and
 * judges it by what it leaves on disk: backups, exports, the archive, the inbox, the outbox and
 * the jobs. The fixture saves two partners and three automation rules before an Instance on the
 * same root starts, so the engine finds them at start-up. The tests then poll for files or log
 * lines, because the engine works on its own while they wait, and they read the archive only after
 * Stop.
 */
#include "automation/rule_file.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "foundation/text.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"

#include "support/shell.h"
#include "support/wait.h"
#include <ranges>

namespace qx5::test {
namespace {

using enum TAutoRuleType;
using enum TProcessingOption;

// The one reference goes into the interchange, message and document numbers, so the archive shows
// it as ID1 and ID2 alike, as in "R00 R00". UNT+4 counts UNH, BGM, DTM and UNT itself; a further
// segment in the message must raise it.
std::string Delfor(std::string_view reference) {
    return Format("UNB+UNOC:3+SENDER:14+RECEIVER+240315:1030+%s'"
                  "UNH+%s+DELFOR:D:96A:UN'BGM+241+PLAN-%s+5'DTM+137:20240315:102'UNT+4+%s'"
                  "UNZ+1+%s'",
                  reference, reference, reference, reference, reference);
}

TAutoRule Rule(TAutoRuleType type, AutoRuleSettings settings) {
    settings.SetRuleType(type);
    settings.active = true;
    return TAutoRule(std::move(settings));
}

/// What dbfread, which shares no code with us, finds in the archive: a line "SENDER TYP ID1 ID2 MSGCOUNT" per record.
/// The engine keeps date-times as 14 digits, which dbfread is told to take as text.
std::vector<std::string> ArchiveRecords(const Path& root) {
    // An SRCDATE that is not 14 characters long ends the script at that record, so its line and
    // those after it are missing from the result.
    const std::string script = "import dbfread,sys\n"
                               "class P(dbfread.FieldParser):\n"
                               " def parseT(self, field, data): return data.decode().strip()\n"
                               "for r in dbfread.DBF(sys.argv[1], encoding='cp1252', parserclass=P):\n"
                               " assert len(r['SRCDATE']) == 14, r['SRCDATE']\n"
                               " print(r['SENDER'], r['TYP'], r['ID1'], r['ID2'], r['MSGCOUNT'])\n";
    const std::string output = ShellOutput("/usr/bin/python3 -c " + ShellQuote(script) + " " +
                                           ShellQuote((root / "DB/MessageLog.dbf").native()));
    // The trailing line feeds go first, so that they cannot count as a further, empty record.
    // Without any output find_last_not_of gives npos, npos + 1 wraps to 0, and an empty text is
    // split.
    return SplitStrings(output.substr(0, output.find_last_not_of('\n') + 1), '\n');
}

class EdiProcessing : public testing::Test {
protected:
    EdiProcessing() {
        RegisterPartners(data.GetServices());
        supplier = AddOFTPPartner("Supplier", [](TOFTPPartnerEdit& partner) {
            partner.SetEDISettings({.ediActive = true, .fileMask = "*"});
        });
        customer = AddOFTPPartner("Customer");
        TAutoRules rules;
        // Received data is archived without printing, and each message exported; an ERP file goes to the customer.
        rules.AddRule(Rule(arExternalEDI, {.sourceDir = "$DATA$\\Drop",
                                           .sourceMask = "*.edi",
                                           .procOptions = {poOverrideDefaultEDI},
                                           .targetKeyCode = supplier.keyCode}));
        // The star in the target takes the whole source name, extension included: plan00.edi
        // becomes Export/plan00.edi.txt.
        rules.AddRule(Rule(arEDIExport, {.alias = "ToErp",
                                         .sourceKeyCode = supplier.keyCode,
                                         .sourceMsgType = "DELFOR",
                                         .targetFilename = "$DATA$\\Export\\*.txt"}));
        // No convRule is set here, so the file has to reach the customer's out folder byte for
        // byte as it was dropped.
        rules.AddRule(Rule(arEDIImport, {.alias = "FromErp",
                                         .sourceDir = "$DATA$\\Import",
                                         .sourceMask = "*.edi",
                                         .sourceMsgType = "DELFOR",
                                         .procOptions = {poOverrideDefaultEDI, poSendEDI},
                                         .targetKeyCode = customer.keyCode}));
        // The rules carry the partners' key codes, so they can be written only after both partners
        // have been added.
        WriteRuleFile(DirMan().Decode("$PREF$\\autorules.xml"), rules);
        data.Restart();
    }

    CoreServices data;
    TestPartner supplier;
    TestPartner customer;
};

TEST_F(EdiProcessing, ReceivedFilesAreArchivedAndExportedAndSurviveAKill) {
    Instance qx5(data.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    const Path drop = qx5.Root() / "Drop";
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i)
        Spit(drop / Format("plan%02d.edi", i), Delfor(Format("R%02d", i)));
    // Waits for the first export only, so the kill comes while the other eleven files may still be
    // anywhere between Drop and Export.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(qx5.Root() / "Export/plan00.edi.txt"); })) << qx5.Output();
    qx5.Kill();
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    const auto allDone = [&] {
        return std::ranges::all_of(std::views::iota(0, kFiles), [&](int i) {
            return FileExists(drop / "Backup" / Format("plan%02d.edi", i)) &&
                   FileExists(qx5.Root() / "Export" / Format("plan%02d.edi.txt", i));
        });
    };
    ASSERT_TRUE(WaitUntil(allDone)) << qx5.Output();
    EXPECT_EQ(qx5.Stop(), 0);

    const std::vector<std::string> records = ArchiveRecords(qx5.Root());
    // Exactly twelve: a file archived again after the restart would add a record, and one lost in
    // the kill would leave one out.
    ASSERT_EQ(records.size(), std::size_t{kFiles});
    EXPECT_EQ(records[0], supplier.keyCode + " DELFOR|96A| R00 R00 1");
    EXPECT_EQ(Slurp(qx5.Root() / "Export/plan03.edi.txt"), Delfor("R03"));
    EXPECT_FALSE(FileExists(drop / "Backup/plan00.edi~0"));
    const std::string inbox = Slurp(qx5.Root() / "EDIInbox.dat");
    // Each inbox entry holds one colon, so counting colons counts entries.
    EXPECT_EQ(std::ranges::count(inbox, ':'), kFiles) << inbox;
}

TEST_F(EdiProcessing, AFileTakenWhileNothingCouldBeWrittenIsTakenAgainAndItsEntryOutlastsAStop) {
    Instance qx5(data.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    const Path protocol = qx5.Root() / "Log/QX-Protocol.txt";
    // The protocol may not exist yet at the first poll, hence the check before it is read.
    const auto logged = [&](std::string_view text) {
        return FileExists(protocol) && Slurp(protocol).find(text) != std::string::npos;
    };
    // Folders where the queue and the inbox write their files, as a full disk fails each write.
    const Path queue = qx5.Root() / "State/EDIProcessing.queue";
    const Path inbox = qx5.Root() / "EDIInbox.dat";
    ASSERT_FALSE(FileExists(queue));
    std::filesystem::remove(inbox);
    // The inner folder keeps the obstacle non-empty, so neither a plain remove nor a rename of a
    // file onto it can clear the path.
    ForceDirectories(queue / "in-the-way");
    ForceDirectories(inbox / "in-the-way");
    Spit(qx5.Root() / "Drop/plan.edi", Delfor("R1"));
    ASSERT_TRUE(WaitUntil([&] { return logged("EDIProcessing.queue"); })) << qx5.Output();

    // The file is taken again once the queue can be written; the inbox cannot be yet.
    std::filesystem::remove_all(queue);
    const Path taken = qx5.Root() / "Drop/Backup/plan.edi";
    // Both are needed before the inbox path is freed: the backup shows that the file was taken,
    // the log line that saving its entry has failed at least once.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(taken) && logged("The inbox was not saved"); })) << Slurp(protocol);
    std::filesystem::remove_all(inbox);
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
    EXPECT_EQ(std::ranges::count(Slurp(inbox), ':'), 1) << Slurp(protocol);

    // A further start and stop must neither lose the entry nor add it a second time.
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_EQ(qx5.Stop(), 0);
    EXPECT_EQ(ArchiveRecords(qx5.Root()), std::vector<std::string>{supplier.keyCode + " DELFOR|96A| R1 R1 1"});
    EXPECT_EQ(std::ranges::count(Slurp(inbox), ':'), 1) << Slurp(inbox);
}

TEST_F(EdiProcessing, AnErpFileBecomesASendJobForItsPartner) {
    Instance qx5(data.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    Spit(qx5.Root() / "Import/order.edi", Delfor("O1"));
    const Path jobs = qx5.Root() / "Jobs.dat";
    ASSERT_TRUE(WaitUntil([&] { return FileExists(jobs) && Slurp(jobs).find("order.edi") != std::string::npos; }))
        << qx5.Output() << Slurp(qx5.Root() / "Log/QX-Protocol.txt");
    EXPECT_EQ(qx5.Stop(), 0);
    EXPECT_EQ(Slurp(customer.outDir / "order.edi"), Delfor("O1"));
    EXPECT_TRUE(FileExists(qx5.Root() / "Import/EDIImport_Success/order.edi"));
    EXPECT_EQ(ArchiveRecords(qx5.Root()), std::vector<std::string>{customer.keyCode + " DELFOR|96A| O1 O1 1"});
    EXPECT_EQ(Slurp(qx5.Root() / "EDIOutbox.dat"), "!0:1\r\n");
}

} // namespace
} // namespace qx5::test
