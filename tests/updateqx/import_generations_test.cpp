/*
 * Builds the installation folder of one older generation, imports it with the updater and checks
 * the result from two sides: an external DBF reader on the raw tables, then the program's own
 * partner, settings and archive code. The single test body runs once per row of the generation
 * table, with branches for what a generation did or did not store. After that it imports the same
 * folder again and compares the data root file by file with its state before, so an import that is
 * not repeatable fails here.
 */
#include "common/partners/partners.h"
#include "common/registry.h"
#include "common/settings/settings.h"
#include "common/support/core_fixture.h"
#include "ediprocessing/archive_reader.h"
#include "partners/oftp_partner_read.h"
#include "partners/register.h"
#include "support/files.h"
#include "updateqx/import_run.h"
#include "updateqx/register.h"
#include "updateqx/support/old_generations.h"

#include <filesystem>
#include <map>

namespace qx5 {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;

struct Generation {
    const char* name;
    ImportSource source;
    void (*make)(const Path& folder);
    bool groups; ///< whether it knew partner groups
};

const Generation kGenerations[] = {
    {"Halden", ImportSource::Halden, test::MakeHaldenFolder, false},
    {"HaldenQX", ImportSource::HaldenQX, test::MakeHaldenQXFolder, true},
    {"Radudu", ImportSource::Radudu, test::MakeRaduduFolder, true},
};

class ImportGenerations : public test::CoreTest, public testing::WithParamInterface<Generation> {
protected:
    ImportGenerations() { Start(); }

    // Must run again after each Restart(): the test repeats the registrations before it uses
    // partners or the updater.
    void Start() {
        RegisterPartners(GetServices());
        RegisterUpdater(GetServices());
    }

    bool Import() {
        // The callback answers any folder question with `old`, whatever the title, so no import
        // waits for a user.
        ImportRun run(UpdaterFactory(), [this](const std::string&) { return std::optional(old); });
        return run.Run(GetParam().source);
    }

    /// Every file below the data root: tables as a tool of their own reads their records, the rest byte by byte.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        // Skips the source folder, names that start with a dot, and index caches. What remains is
        // keyed by its path relative to the data root, so two snapshots can be compared by name.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(DirMan().DataRoot())) {
            const Path file = entry.path();
            // Index caches are the main program's own, rebuilt when their table changes.
            if (!entry.is_regular_file() || file.string().starts_with(old.string()) ||
                file.filename().string().starts_with(".") || file.extension() == ".cqy")
                continue;
            const std::string name = file.lexically_relative(DirMan().DataRoot()).string();
            files[name] = file.extension() == ".dbf" || file.extension() == ".DBF"
                              ? test::FieldNames(file) + "\n" + test::DumpTable(file)
                              : test::Slurp(file);
        }
        return files;
    }

    Path Data(std::string_view stored) const { return DirMan().Decode(stored); }

    Path old = Root() / "old";
};

TEST_P(ImportGenerations, ImportsTheMainProgramReadsAndASecondRunChangesNothing) {
    GetParam().make(old);
    // Only this generation gets registry values; they have to be there before the import runs.
    if (GetParam().source == ImportSource::HaldenQX)
        test::PutOldRegistryValues();
    ASSERT_TRUE(Import());
    EXPECT_THAT(Log().Errors(), ElementsAre());

    // Another reader judges the tables.
    const Path partnerTable = Data("$DBASE$\\Partner.dbf");
    EXPECT_THAT(test::FieldNames(partnerTable), HasSubstr(",GROUPCODE,"));
    const std::string partners = test::DumpTable(partnerTable);
    EXPECT_THAT(partners, AllOf(HasSubstr("Acme|10.0.0.5|"), HasSubstr("Bolt|0711123456|"),
                                HasSubstr(std::string(test::kAcmeKey)), HasSubstr(std::string(test::kBoltKey))));
    const Path archive = Data("$DBASE$\\MessageLog.dbf");
    EXPECT_THAT(test::FieldNames(archive), HasSubstr("MSGCOUNT,GPID,SRCDATE,SRCEXTRA"));
    EXPECT_THAT(test::DumpTable(archive),
                AllOf(HasSubstr("990131|Acme|DELFOR|"), HasSubstr("|19990131000000|"), HasSubstr("|20000229000000|")));

    // The main program starts on the imported data with its own stores.
    Restart();
    Start();
    ProvidePartnerTable();
    const auto acme = Partners().FindPartner(test::kAcmeKey);
    ASSERT_TRUE(acme);
    EXPECT_EQ(acme->name, "Acme");
    TOFTPPartnerRead reader;
    ASSERT_TRUE(reader.SetPartner(test::kAcmeKey));
    EXPECT_EQ(reader.GetL3Type(), TL3Type::l3tTCPIP);
    // The generation without groups kept tokens in that column instead, so its proof is the X of
    // Acme's "~R1X;" arriving as the first character.
    if (GetParam().groups)
        EXPECT_EQ(Partners().KeyCodeToName(reader.GetGroup()), "Suppliers");
    else
        EXPECT_EQ(reader.GetSpecialFuncs().firstOdetChar, 'X');
    // These are the values PutOldRegistryValues() wrote, now under settings paths: "ISDN2Number"
    // becomes "ISDN2|Number", for instance.
    if (GetParam().source == ImportSource::HaldenQX) {
        EXPECT_EQ(Settings().GetGlobalDef("System|SysWatch|LastGPID", std::int64_t{0}), 815);
        EXPECT_EQ(Settings().GetGlobalDef("System|GlobalVars|Prefix", std::string()), "INV");
        EXPECT_EQ(Settings().GetGlobalDef("System|ISDN2|Number", std::string()), "0712");
        EXPECT_EQ(Settings().GetGlobalDef("Increments|0000A0A1|VDA4905|send", std::int64_t{0}), 3);
    }
    // The old increments file names the partner "Acme"; the setting is expected under its key
    // code, so the import has to translate the name.
    if (GetParam().source == ImportSource::Radudu) {
        EXPECT_EQ(Settings().GetGlobalDef("Increments|0000A0A1|receive", std::int64_t{0}), 7);
    }
    const auto years = ArchiveYears(archive);
    // Two-digit years must be resolved to the right century and come newest first: "000229" gives
    // 2000, "990131" gives 1999. The size is asserted because the next lines index the list.
    ASSERT_EQ(years.size(), 2u);
    EXPECT_EQ(years[0].year, 2000);
    EXPECT_EQ(years[1].year, 1999);

    // A second run of the program changes nothing.
    const auto before = Snapshot();
    Restart();
    Start();
    ASSERT_TRUE(Import());
    const auto after = Snapshot();
    std::vector<std::string> changed;
    // Finds files that are new or differ. A file that disappeared is not seen here; the size
    // comparison below catches it.
    for (const auto& [name, content] : after)
        if (!before.contains(name) || before.at(name) != content)
            changed.push_back(name);
    EXPECT_THAT(changed, ElementsAre());
    EXPECT_EQ(after.size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(Generations, ImportGenerations, testing::ValuesIn(kGenerations),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qx5
