#include "automation/rule_file.h"
#include "common/backup/backup_manager.h"
#include "common/printing/text_printer.h"
#include "common/settings/general_settings.h"
#include "common/settings/own_station_info.h"
#include "e2e/support/instance.h"
#include "e2e/support/oftp_peer.h"
#include "edi/messages/message_type_list.h"
#include "edi/messages/vda/vda4913.h"
#include "edi/register_edi.h"
#include "edi/support/vda_samples.h"
#include "filterengine/register.h"
#include "foundation/db/data_base.h"
#include "foundation/text.h"
#include "gui/print/qt_text_printer.h"
#include "gui/support/gui_fixture.h"
#include "jobs/list/job_file.h"
#include "jobs/register.h"
#include "jobs/support/jobs_fixture.h"
#include "partners/register.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/stream.h"
#include "restarter/restarter_machine.h"
#include "support/shell.h"
#include "support/wait.h"

#include <cmath>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kOwnId = "O0013QX5E2E";
constexpr std::string_view kCallOff = "UNB+UNOC:3+PEER:14+QX5+240315:1030+R7'UNH+M7+DELFOR:D:96A:UN'BGM+241+PLAN-7+5'"
                                      "DTM+137:20240315:102'UNT+4+M7'UNZ+1+R7'";

enum class Kind {
    Archive,    ///< "Single file backup", here the daily one
    Folder,     ///< "Copy files to directory", here the daily one, copied into the new root by hand
    StartUpCopy ///< the automatic backup after a start: configuration only
};

struct BackupKind {
    const char* name;
    Kind kind;
};

/// The rows of a table as dbfread, which shares no code with the program, reads them: the fields named, one row a line.
std::string Rows(const Path& table, const std::string& fields) {
    const std::string script = "import dbfread,sys\n"
                               "class P(dbfread.FieldParser):\n"
                               " def parseT(self, field, data): return data.decode().strip()\n"
                               "for r in dbfread.DBF(sys.argv[1], parserclass=P):\n"
                               " print(' '.join(str(r[f]).strip() for f in sys.argv[2].split(',')))\n";
    return ShellOutput("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(table.native()) + " " + fields);
}

/// Every file below `root` with its modification time: what a look at the original root compares.
std::string FileTimes(const Path& root) {
    return ShellOutput("find . -printf '%P %T@\\n' | sort", root);
}

/// A port on `address` that nothing listens on now.
int FreePort(const std::string& address) {
    const std::string script = "import socket,sys\ns=socket.socket()\ns.bind((sys.argv[1],0))\n"
                               "print(s.getsockname()[1])\n";
    return std::stoi(ShellOutput("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(address)));
}

/// A station whose data lies in a root that is named like no other: its partner's folders and its job's file are
/// stored as absolute paths into it, as the partner wizard and the job list store them.
class BackupKindsTest : public ::testing::TestWithParam<BackupKind> {
protected:
    void PrepareOriginal() {
        {
            CoreServices core(original_);
            RegisterServices(core);
            TOwnStationInfo::ChangeOwnOdetteID("0013", "QX5E2E", "");
            Settings().Set(kSysWatchDebug, true);
            // The partner listens only once the original has stopped: a call of the original, which a busy machine
            // may let it make before its backup, finds nobody and leaves the job waiting.
            partner_ = AddOFTPPartner("Peer", [&](TOFTPPartnerEdit& record) {
                record.SetAddress(Format("%s:%d", restored_.Address(), peerPort_));
                record.SetDirIncoming(DirMan().Decode("$DATA$\\Odette\\In\\Peer").native());
                record.SetDirOutgoing(DirMan().Decode("$DATA$\\Odette\\Out\\Peer").native());
                record.SetEDISettings({.ediActive = true, .fileMask = "*"});
            });
        }
        // A call-off arrives and is archived; the start makes the master-data tables.
        Instance first(original_);
        ASSERT_TRUE(first.Start()) << first.Output();
        const Path callOff = Spit(scratch_ / "CALLOFF", kCallOff);
        const Peer peer(scratch_ / "first-peer", std::string(kOwnId));
        ASSERT_EQ(peer.Call(first.Address(), {"--send", callOff.native() + ",CALLOFF"}), 0) << first.Output();
        ASSERT_TRUE(WaitUntil([&] { return !Rows(original_ / "DB/MessageLog.dbf", "TYP").empty(); })) << first.Output();
        ASSERT_EQ(first.Stop(), 0) << first.OutputAndCrashReport();
        firstProtocol_ = Slurp(original_ / "Log/QX-Protocol.txt");
        ASSERT_THAT(firstProtocol_, HasSubstr("CALLOFF"));

        CoreServices core(original_);
        RegisterServices(core);
        {
            // The customer of the delivery notes that the restored station prints.
            TDataBase addresses(original_ / "DB/KdAdressen.dbf", DBMode::Write);
            addresses.NewSet();
            addresses.Field("KDNR").SetAsString("KD4711");
            addresses.Field("NAME_1").SetAsString("Achsenwerk Nord");
            addresses.SaveSet();
        }
        // The operator's rules, with the folders as the rules page stores a folder picked in this root: one sends what
        // lands in a folder, one exports the partner's messages into another.
        TAutoRules rules;
        AutoRuleSettings send{.active = true,
                              .sourceDir = (original_ / "Export/Peer").native(),
                              .sourceMask = "*.snd",
                              .targetKeyCode = partner_.keyCode};
        send.SetRuleType(TAutoRuleType::arDirectSend);
        rules.AddRule(TAutoRule(send));
        AutoRuleSettings exporting{.sourceKeyCode = partner_.keyCode,
                                   .targetFilename = (original_ / "Import/DELFOR_$SCRIPTNAME$.xml").native()};
        exporting.SetRuleType(TAutoRuleType::arEDIExport);
        rules.AddRule(TAutoRule(exporting));
        ForceDirectories(original_ / "Export/Peer");
        WriteRuleFile(DirMan().Decode(kAutoRulesFile), rules);
        // A job waits for its file: due soon after the backup, or, when the restored station loads it later, three
        // minutes after its start, as any job that is due when it is loaded.
        const JobPtr job = NewJob(partner_, {"ORDERS"});
        job->GetFileList().LoadExtInfos(ExtInfo::LoadOrCreate);
        const Path jobs = DirMan().Decode(kJobFile);
        std::vector<StoredJob> stored = FileExists(jobs) ? ReadJobFile(ReadFile(jobs)).jobs : std::vector<StoredJob>{};
        stored.push_back({*job, job->FileEntries()});
        stored.back().record.dtNextTry = Now() + std::chrono::seconds(30);
        Spit(jobs, WriteJobFile(stored));
    }

    /// The daily backup, due `lead` after now, of the kind that the test is about.
    void ScheduleDailyBackup(std::chrono::seconds lead) {
        CoreServices core(original_);
        const double due = (Now() + lead).ToSerial();
        Settings().Set(kDailyBackupActive, true);
        Settings().Set(kBackUpTime, due - std::floor(due));
        Settings().Set(kBackupDestinationPath, backups_.string());
        Settings().Set(kBackupAsZip, GetParam().kind == Kind::Archive);
    }

    static void RegisterServices(CoreServices& core) {
        RegisterFilterEngine(core.GetServices());
        RegisterPartners(core.GetServices());
        RegisterJobs(core.GetServices());
    }

    /// Starts the original once more, so that it backs itself up, and gives the backup. The daily backup arms only at
    /// a tick before its moment: a start that a busy machine held up past that moment is made again, with a later one.
    Path MakeBackup() {
        if (GetParam().kind == Kind::StartUpCopy) {
            Instance second(original_);
            EXPECT_TRUE(second.Start()) << second.Output();
            const Path archive = original_ / "Backup/QX5StartBackup2.qx5abkp";
            EXPECT_TRUE(WaitUntil([&] { return FileExists(archive); })) << second.Output();
            EXPECT_EQ(second.Stop(), 0) << second.OutputAndCrashReport();
            return archive;
        }
        const Path debugLog = original_ / "Log/swdebug-qx5.log";
        const auto logSince = [&](std::size_t from) {
            const std::string log = FileExists(debugLog) ? Slurp(debugLog) : std::string();
            return log.substr(std::min(from, log.size()));
        };
        for (std::chrono::seconds lead{5};; lead *= 2) {
            ScheduleDailyBackup(lead);
            const DateTime due = Now() + lead;
            const std::size_t logged = FileExists(debugLog) ? Slurp(debugLog).size() : 0;
            Instance second(original_);
            EXPECT_TRUE(second.Start()) << second.Output();
            // Not the backup after the start, which says so too.
            const std::string beginning =
                GetParam().kind == Kind::Archive
                    ? Format("Creating !QX5 data backup (\"%s\").", backups_ / "QX5_Backup.qx5bkp")
                    : Format("Copying the !QX5 data into the folder \"%s\".", backups_);
            const auto begun = [&] { return logSince(logged).find(beginning) != std::string::npos; };
            // Once the moment is well past without a start, the schedule missed it.
            if (!WaitUntil([&] { return begun() || Now() > due + std::chrono::seconds(10); }) || !begun()) {
                EXPECT_EQ(second.Stop(), 0) << second.OutputAndCrashReport();
                if (lead > std::chrono::minutes(2)) {
                    ADD_FAILURE() << "the daily backup never began" << second.Output();
                    return {};
                }
                continue;
            }
            // One backup runs at a time: the next end is that of the daily one.
            const auto finished = [&] {
                const std::string log = logSince(logged);
                return log.find("data backup finished.", log.find(beginning)) != std::string::npos;
            };
            EXPECT_TRUE(WaitUntil(finished, std::chrono::seconds(120))) << second.Output();
            EXPECT_EQ(second.Stop(), 0) << second.OutputAndCrashReport();
            return GetParam().kind == Kind::Archive ? backups_ / "QX5_Backup.qx5bkp" : backups_;
        }
    }

    /// The master data as the restored station prints it: the control protocol of a delivery note heads with its
    /// customer's address, from the address table. pdftotext, which shares no code with the program, reads the PDF.
    std::string PrintedDeliveryNoteProtocol() {
        TestApplication();
        CoreServices core(restoredRoot_);
        core.GetServices().Adopt<ITextPrinter>(std::make_unique<QtTextPrinter>());
        RegisterEdi(core.GetServices());
        const Path pdf = scratch_ / "protocol.pdf";
        TextPrinter().Select({.pdfFile = pdf.native()});
        MemoryStream deliveryNotes(VdaFile(DeliveryNoteRecords()));
        const auto protocol =
            TMessageTypeList::CreateInstanceOf("4913", MessageTypeClassOf<TMessage4913_ProtocolPrint>);
        EXPECT_TRUE(protocol && protocol->Print(deliveryNotes, "Peer", 0));
        return ShellOutput("pdftotext -layout " + ShellQuote(pdf.native()) + " -");
    }

    /// Brings the backup into the empty root, as the tools program does, or as an operator copies a folder.
    std::vector<std::string> Restore(const Path& backup) {
        std::vector<std::string> lines;
        if (GetParam().kind == Kind::Folder) {
            ShellOutput("cp -a " + ShellQuote(backup.native() + "/.") + " " + ShellQuote(restoredRoot_.native()));
            return lines;
        }
        CoreServices core(restoredRoot_);
        const auto system = MakeRestarterSystem();
        RestarterMachine machine(GetStartMode({"restore"}), *system,
                                 {.line = [&](const std::string& line) { lines.push_back(line); }});
        machine.Show(ProgramFile().parent_path());
        machine.RestoreBackup(backup);
        return lines;
    }

    TempDir scratch_;
    Path original_ = scratch_ / "station-a";
    Path restoredRoot_ = scratch_ / "station-b-restored";
    Path backups_ = scratch_ / "backups";
    Instance restored_{restoredRoot_};
    int peerPort_ = FreePort(restored_.Address());
    Peer peer_{scratch_ / "peer", std::string(kOwnId)};
    TestPartner partner_;
    std::string firstProtocol_; ///< of the run that received the call-off
};

INSTANTIATE_TEST_SUITE_P(Kinds, BackupKindsTest,
                         ::testing::Values(BackupKind{"SingleFile", Kind::Archive},
                                           BackupKind{"CopyToDirectory", Kind::Folder},
                                           BackupKind{"StartUp", Kind::StartUpCopy}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(BackupKindsTest, RestoredIntoAnotherRootTheStationCarriesOnThereAndLeavesTheOriginalAlone) {
    PrepareOriginal();
    if (HasFatalFailure())
        return;
    const Path backup = MakeBackup();
    const std::string originalTimes = FileTimes(original_);
    const std::string originalPartners = Rows(original_ / "DB/Partner.dbf", "BESCHREIB,ORGANISAT");

    ASSERT_FALSE(backup.empty());
    EXPECT_TRUE(FileExists(original_ / "Odette/Out/Peer/ORDERS"));
    // The per-file flags of the waiting file, the sent registers and the mail settings name no folder: they need no
    // move.
    ASSERT_TRUE(FileExists(original_ / "Odette/Out/Peer/ExtFileFlags.ini"));
    EXPECT_EQ(ShellOutput("grep -rlF --include='*Flags.ini' --include=mail.xml " + ShellQuote(original_.native()) +
                              " . | sort",
                          original_),
              "");
    const std::vector<std::string> restoreLines = Restore(backup);
    // The configuration alone holds no file to send: no call is waited for.
    if (GetParam().kind != Kind::StartUpCopy)
        peer_.Listen(restored_.Address(), {}, peerPort_);
    const Path rulesFile = restoredRoot_ / "Config/autorules.xml";
    std::string firstStart;
    if (GetParam().kind == Kind::Folder) {
        // The rules file came over cut short: the first start names it, and the data stays recorded as the original
        // root's until the operator has brought the file over whole and the next start has moved it too.
        const Bytes whole = ReadFile(rulesFile);
        Spit(rulesFile, whole.substr(0, whole.size() / 2));
        ASSERT_TRUE(restored_.Start()) << restored_.Output();
        ASSERT_EQ(restored_.Stop(), 0) << restored_.OutputAndCrashReport();
        firstStart = restored_.Output();
        EXPECT_THAT(firstStart, HasSubstr("Not moved: " + rulesFile.native()));
        EXPECT_THAT(firstStart, HasSubstr("What could not be moved is tried again at the next start."));
        EXPECT_THAT(Slurp(restoredRoot_ / "Registry.dat"), HasSubstr(original_.native()));
        Spit(rulesFile, whole);
    }
    ASSERT_TRUE(restored_.Start()) << restored_.Output();
    const Path outDir = restoredRoot_ / "Odette/Out/Peer";
    if (GetParam().kind != Kind::StartUpCopy) {
        // Its three minutes after the start, at the latest.
        EXPECT_TRUE(WaitUntil([&] { return FileExists(outDir / "backup/ORDERS"); }, std::chrono::minutes(5)))
            << restored_.Output();
    }
    ASSERT_EQ(restored_.Stop(), 0) << restored_.OutputAndCrashReport();
    const std::string printout = PrintedDeliveryNoteProtocol();

    // The partner is the same, and its folders are those of the new root.
    EXPECT_EQ(Rows(restoredRoot_ / "DB/Partner.dbf", "BESCHREIB,ORGANISAT"), originalPartners);
    EXPECT_EQ(Rows(restoredRoot_ / "DB/Partner.dbf", "INDIR,OUTDIR"),
              (restoredRoot_ / "Odette/In/Peer").native() + " " + outDir.native() + "\n");
    // Told once: by the tools program at a restore, else at the start.
    const std::string told = GetParam().kind == Kind::Folder ? firstStart : JoinStrings(restoreLines, "\n");
    EXPECT_THAT(told, HasSubstr(original_.native()));
    EXPECT_THAT(told, HasSubstr("\"" + outDir.native() + "\""));
    if (GetParam().kind != Kind::Folder) {
        EXPECT_THAT(restored_.Output(), Not(HasSubstr(original_.native())));
    } else {
        EXPECT_THAT(restored_.Output(), HasSubstr("became \"" + (restoredRoot_ / "Export/Peer").native() + "\""));
        EXPECT_THAT(restored_.Output(), Not(HasSubstr("Not moved")));
    }
    // The rules watch and fill the new root's folders.
    const RuleFile rules = ReadRuleFile(rulesFile);
    ASSERT_EQ(rules.rules.GetCount(), 2U);
    EXPECT_EQ(rules.rules.begin()->sourceDir, (restoredRoot_ / "Export/Peer").native());
    EXPECT_EQ(std::next(rules.rules.begin())->targetFilename,
              (restoredRoot_ / "Import/DELFOR_$SCRIPTNAME$.xml").native());
    // No store of the new root names the original one any more: per-file flags, sent registers, mail settings and
    // the registry included. The protocols tell the move, and the restored protocol is the original's.
    EXPECT_EQ(ShellOutput("grep -rlF " + ShellQuote(original_.native()) + " . --exclude-dir=Log | sort", restoredRoot_),
              "");

    if (GetParam().kind == Kind::StartUpCopy) {
        // Configuration only: the data stays with the full backups.
        EXPECT_EQ(Rows(restoredRoot_ / "DB/MessageLog.dbf", "TYP"), "");
        EXPECT_EQ(Rows(restoredRoot_ / "DB/KdAdressen.dbf", "KDNR"), "");
        EXPECT_THAT(printout, Not(HasSubstr("Achsenwerk Nord")));
        EXPECT_FALSE(FileExists(outDir / "ORDERS"));
    } else {
        // The job that waited is sent from the new root, and the partner's receipt booked there.
        ASSERT_TRUE(WaitUntil([&] { return peer_.Reported(); }));
        EXPECT_EQ(Slurp(peer_.Inbox() / "ORDERS"), "data of ORDERS");
        EXPECT_EQ(peer_.Query("r['receipts_sent']"), "['ORDERS']");
        EXPECT_EQ(Rows(restoredRoot_ / "DB/MessageLog.dbf", "TYP,ID2"), "DELFOR|96A| M7\n");
        EXPECT_EQ(Rows(restoredRoot_ / "DB/KdAdressen.dbf", "KDNR,NAME_1"), "KD4711 Achsenwerk Nord\n");
        EXPECT_THAT(printout, ContainsRegex("Daten-Empfänger-Nr.: KD4711.*\n *Achsenwerk Nord"));
        EXPECT_EQ(Slurp(restoredRoot_ / "Log/QX-Protocol.txt").substr(0, firstProtocol_.size()), firstProtocol_);
    }
    EXPECT_EQ(FileTimes(original_), originalTimes) << "the original root was touched";
}

} // namespace
} // namespace qx5::test
