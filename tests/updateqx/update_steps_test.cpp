/*
 * Tests the updater's steps one at a time and in groups, mostly where something is missing,
 * damaged or already done. The first tests feed strings straight to the token and option parsers.
 * The others share a fixture that registers the partner and updater services and answers the
 * folder question with a path the test can change; they run a group or a whole import, then look
 * at the log, the files and the tables. Where a test has several phases, Restart() and a new
 * registration separate them, so that each phase checks its own log messages.
 */
#include "common/partners/partner_groups.h"
#include "common/partners/partners.h"
#include "common/startup/companion.h"
#include "common/support/core_fixture.h"
#include "foundation/db/data_base.h"
#include "foundation/ini_file.h"
#include "partners/oftp_partner_read.h"
#include "partners/register.h"
#include "platform/system/single_instance.h"
#include "support/files.h"
#include "updateqx/halden_steps.h"
#include "updateqx/import_run.h"
#include "updateqx/partner_steps.h"
#include "updateqx/register.h"
#include "updateqx/support/old_generations.h"

#include <filesystem>

namespace qx5 {
namespace {

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

class UpdateSteps : public test::CoreTest {
protected:
    UpdateSteps() {
        RegisterPartners(GetServices());
        RegisterUpdater(GetServices());
        old = Root() / "old";
    }

    /// Runs the groups as the wizard does, with `old` as the folder that the user chooses.
    bool RunImport(ImportSource source) { return Run().Run(source); }
    // `run` is there for its lifetime only: it keeps the folder callback around while a single
    // group is executed through the factory.
    bool RunGroup(std::string_view group) {
        const ImportRun run = Run();
        return UpdaterFactory().ExecuteGroup(group);
    }
    // The callback reads `old` and `cancel` when it is called, and notes the title even if it then
    // cancels. It captures this fixture, so the run must not outlive the test.
    ImportRun Run() {
        return ImportRun(UpdaterFactory(), [this](const std::string& title) -> std::optional<Path> {
            titles.push_back(title);
            return cancel ? std::nullopt : std::optional(old);
        });
    }

    Path Data(std::string_view stored) const { return DirMan().Decode(stored); }

    Path old;
    bool cancel = false;
    // One entry per folder question, in order; an empty list proves that nobody was asked.
    std::vector<std::string> titles;
};

TEST(SpecialTokens, EachTokenKindIsReadAsTheOldTableMeantIt) {
    const auto funcs = ParseSpecialTokens("~R1X;~R3;~E1");
    ASSERT_TRUE(funcs);
    EXPECT_EQ(funcs->firstOdetChar, 'X');
    EXPECT_EQ(funcs->specialBufSize, 0); // its value is empty
    EXPECT_TRUE(funcs->ebcDicReceive);
    EXPECT_FALSE(funcs->ebcDicSend);
    EXPECT_EQ(funcs->fileFormat, TOdetFileFormat::offUnstructured);
    // No token in the string sets this or the block size, so these are the values a partner gets
    // without one.
    EXPECT_EQ(funcs->maxRecSize, 128);
    EXPECT_EQ(funcs->blockSizeX25, '7');
    EXPECT_FALSE(funcs->ediActive);

    // Mixes tokens that run straight into the next "~" with ones closed by a semicolon.
    // "~VE,*.vda,INVOIC;" splits at its commas into a setting, a file mask and a filter; "~F256;"
    // gives both the fixed format and the record size.
    const auto edi = ParseSpecialTokens("~C~VE,*.vda,INVOIC;~R4;7;~F256;~NFIXED.TXT;");
    ASSERT_TRUE(edi);
    EXPECT_TRUE(edi->ediActive);
    EXPECT_EQ(edi->ediEbcDicSetting, 1);
    EXPECT_EQ(edi->ediFileMask, "*.vda");
    EXPECT_EQ(edi->ediFilter, "INVOIC");
    EXPECT_TRUE(edi->extendedFileName);
    EXPECT_EQ(edi->fileFormat, TOdetFileFormat::offFixed);
    EXPECT_EQ(edi->maxRecSize, 256);
    ASSERT_TRUE(edi->fixedFileName);
    EXPECT_EQ(edi->fixedFileName->Lines().front().fixedName, "FIXED.TXT");
    EXPECT_EQ(edi->fixedFileName->Lines().front().mask, "*");

    EXPECT_EQ(ParseSpecialTokens("~E2~R1")->firstOdetChar, 'O'); // the token ends the string
    EXPECT_EQ(ParseSpecialTokens("~T;~VA*.txt;")->fileFormat, TOdetFileFormat::offText);
    // Here no comma follows the A, so it belongs to the mask and is not taken as a setting, unlike
    // the "E," above.
    EXPECT_EQ(ParseSpecialTokens("~T;~VA*.txt;")->ediFileMask, "A*.txt");
    EXPECT_FALSE(ParseSpecialTokens(""));
}

TEST(HaldenOptions, FieldsBecomeKeysAndAFileThatEndsInsideAFieldStopsThere) {
    const std::string full = test::HaldenOptions();
    TMyMemIniFile ini;
    EXPECT_TRUE(TImport95Options::ImportOptions(full, ini));
    EXPECT_EQ(ini.ReadString("General", "UseCompression"), "1");
    EXPECT_EQ(ini.ReadString("General", "UseRestart"), "0");
    EXPECT_EQ(ini.ReadString("General", "TimeOut"), "45");
    EXPECT_EQ(ini.ReadString("ISDN", "CallByCall_Item1"), "A:B");
    EXPECT_EQ(ini.ReadString("ISDN", "CallByCall_Item2"), ":");
    EXPECT_EQ(ini.ReadString("ExtCtrl", "VrenSendDelayUnits"), "123"); // 01:02:03 without the hours
    // The file stores a 1 for this flag, yet the key has to come out as 0: the byte is not passed
    // on as it is.
    EXPECT_EQ(ini.ReadString("ExtCtrl", "ExtProtocolMultiFiles"), "0");
    EXPECT_EQ(ini.ReadString("ExtCtrl", "LimitedTries"), "0");
    // A stored limit of zero means no limit, so the key with the number is left out altogether.
    EXPECT_FALSE(ini.ValueExists("ExtCtrl", "LimitedTriesValue"));
    EXPECT_EQ(ini.ReadString("PostProcess", "ProgramName"), "post.sh");
    EXPECT_TRUE(ini.ValueExists("General", "ForceCD"));

    // An older version's file ends before VrenActive.
    TMyMemIniFile older;
    // Keeps bytes 0 to 270. VrenActive would be byte 271, so the data ends exactly between two
    // fields, which counts as success.
    EXPECT_TRUE(TImport95Options::ImportOptions(std::string_view(full).substr(0, 271), older));
    EXPECT_TRUE(older.ValueExists("ISDN", "CheckAllNumbers"));
    EXPECT_FALSE(older.ValueExists("ExtCtrl", "VrenActive"));

    // One cut inside ProgramName keeps what came before, and says so.
    std::string damaged = full.substr(0, 400);
    damaged[3] = static_cast<char>(200); // a length beyond its 41-byte field
    // A tries limit of nine, to show that fields behind the bad length are still read from their
    // proper offsets.
    damaged[283] = 9;
    TMyMemIniFile cut;
    EXPECT_FALSE(TImport95Options::ImportOptions(damaged, cut));
    // The claimed 200 characters are cut to the 40 that the field can hold; the colon and the "B"
    // of the second half make 42.
    EXPECT_EQ(cut.ReadString("ISDN", "CallByCall_Item1").size(), 40 + 1 + 1);
    EXPECT_EQ(cut.ReadString("ExtCtrl", "LimitedTriesValue"), "9");
    EXPECT_TRUE(cut.ValueExists("PostProcess", "ExecuteBatch"));
    // ProgramName starts at byte 291 and the data stops at 400, inside the field. It is dropped
    // rather than kept in part, and the result is false.
    EXPECT_FALSE(cut.ValueExists("PostProcess", "ProgramName"));

    TMyMemIniFile sounds;
    EXPECT_TRUE(TImport95Options::ImportSounds(test::HaldenSounds(), sounds));
    EXPECT_EQ(sounds.ReadString("Sounds", "SuccTran"), "succ.wav");
    // 600 bytes end well before the name at offset 1025.
    EXPECT_FALSE(TImport95Options::ImportSounds(test::HaldenSounds().substr(0, 600), sounds));
}

TEST_F(UpdateSteps, MessageLogsGetTheNewFieldsAndOnlyNewSourceDatesAreFilled) {
    test::MakeRaduduFolder(old);
    const Path live = Data("$DBASE$\\MessageLog.dbf");
    std::filesystem::create_directories(live.parent_path());
    std::filesystem::copy_file(old / "DB" / "MESSAGELOG.dbf", live);
    {
        // Adds a record whose date cannot be parsed. The scope closes the table before the update
        // opens it.
        TDataBase table(live, DBMode::Write);
        table.NewSet();
        table.SetStrField(0, "99x1");
        table.SaveSet();
    }
    // A rotated archive that an earlier run brought up to date keeps the real times it has.
    const Path backup = Data("$DBASE$\\Backup\\MessageLog_2023.dbf");
    std::filesystem::create_directories(backup.parent_path());
    std::filesystem::copy_file(live, backup);
    {
        TDataBase table(backup, DBMode::Write);
        // Only SRCDATE is added, and only one record gets a time, one that TDATE could not have
        // supplied. If the update filled the column again, this value would be lost.
        table.ExtendDataBase({"SRCDATE", FieldType::DateTime});
        table.LoadSet(1);
        table.Field("SRCDATE").SetAsDateTime(DateTime::From({2023, 5, 6, 7, 8, 9}));
        table.SaveSet();
    }
    // No template: the archive makes one when it needs it.
    EXPECT_TRUE(UpdaterFactory().ExecuteGroup("v4updates"));
    EXPECT_THAT(Log().Errors(), ElementsAre());

    EXPECT_THAT(test::FieldNames(live), HasSubstr("GPID,SRCDATE,SRCEXTRA,PRNSTATE"));
    const std::string records = test::DumpTable(live);
    // Six empty columns lie between ENDIDX and SRCDATE, from ID1 to GPID, hence the seven bars.
    // The date comes from TDATE with midnight as its time.
    EXPECT_THAT(records, HasSubstr("990131|Acme|DELFOR|0|99|||||||19990131000000|"));
    EXPECT_THAT(records, HasSubstr("000229|Acme|DELFOR|100|199|||||||20000229000000|"));
    // The unreadable date leaves the new column empty and does not fail the group.
    EXPECT_THAT(records, HasSubstr("99x1|||||||||||||"));
    EXPECT_THAT(test::DumpTable(backup), HasSubstr("20230506070809"));
    EXPECT_FALSE(std::filesystem::exists(Data("$DBASE$\\EmptyML.dbf")));
}

TEST_F(UpdateSteps, ABackupLeftBehindIsFoundAndADamagedTableFailsTheGroup) {
    const Path live = Data("$DBASE$\\MessageLog.dbf");
    const Path backups = live.parent_path() / "Backup";
    std::filesystem::create_directories(backups);
    const std::vector<TDataBaseField> fields{
        {"TDATE", FieldType::Character, 6}, {"MSGCOUNT", FieldType::Numeric, 5}, {"GPID", FieldType::Character, 20}};
    TDataBase::CreateTable(live, fields);
    // The live table already has the new column while the backup does not, as if an earlier run
    // had stopped halfway. The step must not conclude from the live table that the backups are
    // done.
    TDataBase(live, DBMode::Write).ExtendDataBase({"SRCDATE", FieldType::DateTime});
    TDataBase::CreateTable(backups / "MessageLog_1.dbf", fields);
    EXPECT_TRUE(UpdaterFactory().ExecuteGroup("v4updates"));
    EXPECT_TRUE(Log().Contains("MsgList-Update applied to MessageLog_1.dbf."));
    EXPECT_THAT(test::FieldNames(backups / "MessageLog_1.dbf"), HasSubstr("SRCDATE"));

    Restart();
    RegisterPartners(GetServices());
    RegisterUpdater(GetServices());
    test::Spit(backups / "MessageLog_2.dbf", "no table at all");
    EXPECT_FALSE(UpdaterFactory().ExecuteGroup("v4updates"));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("MessageLog_2.dbf")));
    // The file that could not be opened is left byte for byte as it was.
    EXPECT_EQ(test::Slurp(backups / "MessageLog_2.dbf"), "no table at all");

    // A table that cannot be rebuilt stays as it was, and the step says so instead of passing.
    Restart();
    RegisterPartners(GetServices());
    RegisterUpdater(GetServices());
    // Removed so that the failure below can come from the next table alone.
    std::filesystem::remove(backups / "MessageLog_2.dbf");
    // Leaves out TDATE, the column from which the source date is derived, so the table opens but
    // cannot be updated.
    TDataBase::CreateTable(backups / "MessageLog_3.dbf", std::span(fields).subspan(1));
    const std::string before = test::Slurp(backups / "MessageLog_3.dbf");
    EXPECT_FALSE(UpdaterFactory().ExecuteGroup("v4updates"));
    EXPECT_THAT(Log().Errors(),
                ElementsAre(HasSubstr("Fatal error while updating \"MessageLog_3.dbf\""), "Update unsuccessful"));
    EXPECT_EQ(test::Slurp(backups / "MessageLog_3.dbf"), before);
    // Just MessageLog_1 and MessageLog_3 are left, so the failed rebuild has not left a temporary
    // file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backups), {}), 2);
}

TEST_F(UpdateSteps, TheCurrentDataFolderIsRefusedAsSourceAndFailedCopiesFailTheStep) {
    // Importing the data root into itself has to be refused before anything is copied.
    old = DirMan().DataRoot();
    EXPECT_FALSE(RunImport(ImportSource::Radudu));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("is the current data folder"), "Update unsuccessful"));

    Restart();
    RegisterPartners(GetServices());
    RegisterUpdater(GetServices());
    old = Root() / "old";
    test::MakeRaduduFolder(old);
    // A folder that is not empty, sitting where the ini file should go, makes this one copy fail.
    std::filesystem::create_directories(Data("$PREF$\\Odette.ini") / "in the way");
    // A folder whose name looks like a code list; it must be passed over without an error.
    std::filesystem::create_directories(old / "EDI" / "Codelists.old");
    EXPECT_FALSE(RunImport(ImportSource::Radudu));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("Odette.INI"), "Update unsuccessful"));
    // The rest was copied all the same.
    EXPECT_EQ(test::Slurp(Data("$DICT$\\CodeLists.001")), "code list");
    EXPECT_FALSE(std::filesystem::exists(Data("$DICT$\\Codelists.old")));
    EXPECT_EQ(test::Slurp(Data("$DATA$\\Backup\\2024\\backup.zip")), "zip");
}

TEST_F(UpdateSteps, TheFolderIsAskedForOnceAndACancelStopsTheChain) {
    test::MakeHaldenFolder(old);
    cancel = true;
    EXPECT_FALSE(RunImport(ImportSource::Halden));
    EXPECT_THAT(titles, ElementsAre("Select Halden program folder"));
    EXPECT_THAT(Log().Warnings(), ElementsAre("Copying Halden partner data base cancelled"));
    // This update belongs to a later step; its absence from the log shows that the cancel ended
    // the chain and not just one step.
    EXPECT_FALSE(Log().Contains("Processing update \"V5OFTPGroups\"."));

    cancel = false;
    // Cleared so that the check below counts the questions of the second run alone, where several
    // steps need the folder but only one asks.
    titles.clear();
    EXPECT_TRUE(RunImport(ImportSource::Halden));
    EXPECT_THAT(titles, ElementsAre("Select Halden program folder"));
}

TEST_F(UpdateSteps, TheLastGenerationsDataFolderIsFoundWithoutAsking) {
    // The folder is built where the step looks by itself. `old` is never created, so falling back
    // to the callback would not help the import.
    test::MakeRaduduFolder(DirMan().Decode("%COMMON_APPDATA%\\Velmora Software\\ZazadiZA"));
    EXPECT_TRUE(RunImport(ImportSource::Radudu));
    EXPECT_TRUE(titles.empty());
    EXPECT_TRUE(Partners().FindPartner(test::kAcmeKey));
}

TEST_F(UpdateSteps, PartnersWhoseKeyIsKnownAreSkippedAndAnUnreadableTableFails) {
    test::MakeHaldenFolder(old);
    ProvidePartnerTable();
    {
        TOFTPPartnerEdit partner;
        partner.GetNewSet();
        partner.SetName("Acme here");
        // Same key code as the old table's Acme but a different name, so the check at the end can
        // tell whether the record was overwritten.
        partner.SetKeyCode(test::kAcmeKey);
        partner.SaveCurrentSet();
    }
    EXPECT_TRUE(RunGroup("import95"));
    // Two partners are in the old table; Acme's key is known, so only Bolt is copied.
    EXPECT_TRUE(Log().Contains("1 partner entries copied."));
    TOFTPPartnerRead partners;
    ASSERT_TRUE(partners.SetPartner(test::kBoltKey));
    EXPECT_EQ(partners.GetL3Type(), TL3Type::l3tISDN);
    EXPECT_EQ(partners.GetOwnPassword(), "OWNPW");
    ASSERT_TRUE(partners.SetPartner(test::kAcmeKey));
    EXPECT_EQ(partners.GetName(), "Acme here");

    Restart();
    RegisterPartners(GetServices());
    RegisterUpdater(GetServices());
    // Replaces the table with bytes that are no table. The step has to fail with its own message
    // after the one about opening.
    test::Spit(old / "ADR_WIN.DBF", "damaged");
    EXPECT_FALSE(RunGroup("import95"));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("Cannot open"), "Error opening Halden partner data base.",
                                            "Update unsuccessful"));
}

TEST_F(UpdateSteps, TablesOfTheOldDefinitionListMustBeBareNames) {
    test::MakeHaldenFolder(old);
    // The valid entry stands between two names that contain a path, which shows that a refused
    // name does not stop the rest of the list.
    test::Spit(old / "DBDEF.DAT",
               "$../../escape.dbf\r\nKA;B\r\n$Lagerort.dbf\r\nKA;B\r\n$sub/Lagerort.dbf\r\nKA;B\r\n");
    test::Spit(Root() / "escape.dbf", "outside");
    EXPECT_FALSE(RunImport(ImportSource::Halden));
    // One error for each refused name, in list order, then the failure of the step as a whole.
    EXPECT_THAT(Log().Errors(),
                ElementsAre(HasSubstr("../../escape.dbf"), HasSubstr("sub/Lagerort.dbf"), "Update unsuccessful"));
    EXPECT_TRUE(std::filesystem::exists(Data("$DBASE$\\Lagerort.dbf")));
    EXPECT_FALSE(std::filesystem::exists(Data("$DBASE$\\DB")));
}

TEST_F(UpdateSteps, GroupsAreSavedWithoutAListAndAFailedRenameRestoresTheEarlierFile) {
    ProvidePartnerTable();
    const Path table = Data("$DBASE$\\Partner.dbf");
    {
        TDataBase partners(table, DBMode::Write);
        // Gives the column its old name back, so that the current table looks like one from before
        // the update.
        partners.RenameField("GROUPCODE", "GROUP");
    }
    EXPECT_FALSE(UpdaterFactory().FindItem("V5OFTPGroups")); // registered without a prerequisite list
    EXPECT_TRUE(UpdaterFactory().ExecuteGroup("v5updates"));
    // There was no list of groups to convert, but the new groups file is written all the same.
    EXPECT_TRUE(std::filesystem::exists(Data(kPartnerGroupsFile)));
    EXPECT_THAT(test::FieldNames(table), HasSubstr("GROUPCODE"));

    Restart();
    RegisterPartners(GetServices());
    RegisterUpdater(GetServices());
    {
        TDataBase partners(table, DBMode::Write);
        partners.RenameField("GROUPCODE", "GROUP");
    }
    // An existing groups file, which the failed update below has to leave as it is now.
    WritePartnerGroups(Data(kPartnerGroupsFile), {{"GRP00001", "Earlier"}});
    const std::string before = test::Slurp(Data(kPartnerGroupsFile));
    test::Spit(Data("$PREF$\\groups.txt"), "New\r\n");
    // Makes "groups.txt.bkp" a folder with something in it, so the old list cannot be renamed to
    // that name.
    test::Spit(Data("$PREF$\\groups.txt.bkp") / "in the way", "");
    EXPECT_FALSE(UpdaterFactory().ExecuteGroup("v5updates"));
    EXPECT_THAT(Log().Errors(), Contains("Renaming old groups file failed. "));
    // Comparing the whole content shows that the earlier groups are back and that "New" was not
    // kept.
    EXPECT_EQ(test::Slurp(Data(kPartnerGroupsFile)), before);
}

TEST_F(UpdateSteps, AGroupNameIsLookedUpAmongGroupsOnly) {
    ProvidePartnerTable();
    const Path table = Data("$DBASE$\\Partner.dbf");
    // Acme's group is the name of a partner, not of a group; Bolt's differs from the list in case
    // only. The first pair is spelled out because the element type is deduced from it.
    for (const auto& [name, group] : {std::pair{"Acme", "Bolt"}, {"Bolt", "suppliers"}}) {
        TOFTPPartnerEdit partner;
        partner.GetNewSet();
        partner.SetName(name);
        partner.SetGroup(group);
        partner.SaveCurrentSet();
    }
    {
        TDataBase partners(table, DBMode::Write);
        partners.RenameField("GROUPCODE", "GROUP");
    }
    test::Spit(Data("$PREF$\\groups.txt"), "Suppliers\r\n");
    EXPECT_TRUE(UpdaterFactory().ExecuteGroup("v5updates"));
    const std::string groupKey = Partners().NameToKeyCode("Suppliers");
    ASSERT_TRUE(groupKey.starts_with(kGroupKeyPrefix));
    const std::string records = test::DumpTable(table);
    // Acme keeps the text "Bolt", as no group has that name, while "suppliers" is replaced by the
    // group's key. A record starts with the partner's name, so the bar in front of "Bolt" makes
    // sure that a later column matches.
    EXPECT_THAT(records, AllOf(HasSubstr("Acme|"), HasSubstr("|Bolt|"), HasSubstr("|" + groupKey + "|")));
    EXPECT_TRUE(std::filesystem::exists(Data("$PREF$\\groups.txt.bkp")));
}

TEST_F(UpdateSteps, TheMainProgramCountsAsRunningWhileItHoldsItsLock) {
    EXPECT_FALSE(MainProgramRunning());
    // The lock is held as long as this variable lives, here to the end of the test. The check has
    // to notice it even though the same process holds it.
    const auto lock = LockFile::TryLock(DirMan().MakeFolder("$DATA$") / ".qx5.lock");
    ASSERT_TRUE(lock);
    EXPECT_TRUE(MainProgramRunning());
}

} // namespace
} // namespace qx5
