/*
 * Checks that absolute paths stored under one data root are rewritten when the data turns up under
 * another, and that all other paths stay as they were. The path rule is tested by itself first.
 * After that a fixture fills the partner, the job list, the settings and the rule file with paths
 * into an old root, and the tests read those stores back after a move. The registry value
 * "DataRoot" links one call to the next: it must name the old root before FollowDataRoot has
 * anything to do, and it names the current root only once a move ended without problems.
 */
#include "automation/rule_file.h"
#include "common/registry.h"
#include "common/settings/general_settings.h"
#include "jobs/list/job_file.h"
#include "jobs/root_move/data_root_move.h"
#include "jobs/support/jobs_fixture.h"
#include "partners/oftp_partner_read.h"
#include "platform/file_stream.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(PathIntoRoot, TakesOnlyAbsolutePathsInsideTheOldRoot) {
    struct Case {
        std::string_view stored;
        std::optional<std::string> moved;
    };
    // The new root is passed as "/srv/b/", yet no result has a doubled slash. A separator at the
    // end of the stored path is kept, backslashes count as separators, and ".." is resolved before
    // the comparison, so "/srv/a/../other" lies outside.
    const Case cases[] = {
        {"/srv/a/Odette/Out/PEER", "/srv/b/Odette/Out/PEER"},
        {"/srv/a/Odette/Out/PEER/", "/srv/b/Odette/Out/PEER/"},
        {"\\srv\\a\\Odette\\In\\PEER\\", "/srv/b/Odette/In/PEER/"},
        {"/srv/a", "/srv/b"},
        {"/srv/a/../a/Jobs/x", "/srv/b/Jobs/x"},
        {"/srv/ab/Odette/Out/PEER", std::nullopt}, // another root whose name begins alike
        {"/srv/other/Out", std::nullopt},
        {"/srv/a/../other", std::nullopt},
        {"$DATA$\\Odette\\Out\\PEER", std::nullopt}, // follows its root by itself
        {"Odette/Out/PEER", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathIntoRoot(c.stored, "/srv/a", "/srv/b/"), c.moved) << c.stored;

    // Restored into a folder of the old root, a path that points into the new root already moved at an earlier try.
    EXPECT_EQ(PathIntoRoot("/srv/a/Odette/Out", "/srv/a", "/srv/a/copy"), "/srv/a/copy/Odette/Out");
    // This path lies inside the old root as well as the new one. Without a look at the new root
    // first, a second try would give "/srv/a/copy/copy/Odette/Out".
    EXPECT_EQ(PathIntoRoot("/srv/a/copy/Odette/Out", "/srv/a", "/srv/a/copy"), std::nullopt);
    // Restored into the folder that holds the old root, all of the old root moves.
    EXPECT_EQ(PathIntoRoot("/srv/a/copy/Out", "/srv/a/copy", "/srv/a"), "/srv/a/Out");
}

class DataRootMoveTest : public JobsTest {
protected:
    /// A partner and a job as a station in `old` stored them: absolute paths into that root.
    void StoreAsIn(const Path& old) {
        // One folder ends with a slash and the other does not, so that the test can see each keep
        // its form.
        partner_ = AddOFTPPartner("Peer", [&](TOFTPPartnerEdit& record) {
            record.SetDirIncoming((old / "Odette/In/Peer").native() + "/");
            record.SetDirOutgoing((old / "Odette/Out/Peer").native());
        });
        const JobPtr job = NewJob(partner_, {"ORDERS"});
        std::vector<JobFileEntry> files = job->FileEntries();
        // The job was made with one name, so there is a first entry to overwrite. The second entry
        // lies outside the old root and must survive the move.
        files.front().file = old / "Odette/Out/Peer/ORDERS";
        files.push_back({.file = "/srv/shared/out/KEPT"});
        Spit(DirMan().Decode(kJobFile), WriteJobFile({{*job, files}}));
        Settings().Set(kBaseOut, (old / "Odette/Out").native());

        // A rule that sends what lands in a folder of the old root, one that exports into it, and two that stay.
        TAutoRules rules;
        // Each rule gets the partner's key as source and as target, so that a move that loses
        // other fields while it rewrites a path is noticed.
        const auto add = [&](TAutoRuleType type, std::string dir, std::string file) {
            AutoRuleSettings settings{
                .sourceDir = std::move(dir), .targetKeyCode = partner_.keyCode, .targetFilename = std::move(file)};
            settings.SetRuleType(type);
            settings.sourceKeyCode = partner_.keyCode;
            rules.AddRule(TAutoRule(std::move(settings)));
        };
        // The backslash at the end comes back as "/" after the move, while the "$DATA$" path below
        // keeps its backslashes because it is not touched.
        add(TAutoRuleType::arDirectSend, (old / "Export/Peer").native() + "\\", "");
        add(TAutoRuleType::arEDIExport, "", (old / "Export/In/DELFOR_$SCRIPTNAME$.xml").native());
        add(TAutoRuleType::arDirectSend, "$DATA$\\Export\\Kept", "");
        add(TAutoRuleType::arEDIExport, "", "/srv/shared/in/DELFOR.xml");
        WriteRuleFile(DirMan().Decode(kAutoRulesFile), rules);
    }

    std::vector<AutoRuleSettings> StoredRules() {
        std::vector<AutoRuleSettings> settings;
        for (const TAutoRule& rule : ReadRuleFile(DirMan().Decode(kAutoRulesFile)).rules)
            settings.push_back(rule);
        return settings;
    }

    TestPartner partner_;
    // Only the rule file is handed in with its own move function; the partner, the jobs and the
    // base folder are moved without an entry here. The initialiser calls DirMan(), so the JobsTest
    // base must have made it usable by the time it is constructed.
    const std::vector<PathStore> stores_{{DirMan().Decode(kAutoRulesFile), MoveRulePaths}};
};

TEST_F(DataRootMoveTest, PathsIntoTheRootThatTheDataCameFromFollowItOnceAndOthersStay) {
    const Path old = "/srv/qx5-old-root";
    Registry().Write(kRegistryRoot, "DataRoot", old.string());
    StoreAsIn(old);
    const Path root = DirMan().DataRoot();

    const auto move = FollowDataRoot(stores_);
    ASSERT_TRUE(move);
    // Two partner folders, one job file, the base folder and two rules make 6. The report has one
    // line more, its heading, which names the old root.
    EXPECT_EQ(move->moved.size(), 6U);
    EXPECT_THAT(move->problems, ElementsAre());
    const std::vector<std::string> lines = DescribeRootMove(*move);
    ASSERT_EQ(lines.size(), 7U);
    EXPECT_THAT(lines[0], HasSubstr(old.string()));
    EXPECT_THAT(lines[1], HasSubstr("\"" + (root / "Odette/In/Peer").string() + "/\""));

    // The partner is loaded anew by its key, so the values compared are the stored ones.
    TOFTPPartnerRead partner;
    ASSERT_TRUE(partner.SetPartner(partner_.keyCode));
    EXPECT_EQ(partner.GetDirIncoming(), (root / "Odette/In/Peer").native() + "/");
    EXPECT_EQ(partner.GetDirOutgoing(), (root / "Odette/Out/Peer").native());
    const auto files = ReadJobFile(ReadFile(DirMan().Decode(kJobFile))).jobs.at(0).files;
    EXPECT_EQ(files.at(0).file, root / "Odette/Out/Peer/ORDERS");
    EXPECT_EQ(files.at(1).file, "/srv/shared/out/KEPT");
    EXPECT_EQ(Settings().Get(kBaseOut), (root / "Odette/Out").native());
    const std::vector<AutoRuleSettings> rules = StoredRules();
    ASSERT_EQ(rules.size(), 4U);
    EXPECT_EQ(rules[0].sourceDir, (root / "Export/Peer").native() + "/");
    EXPECT_EQ(rules[0].targetKeyCode, partner_.keyCode);
    EXPECT_EQ(rules[1].targetFilename, (root / "Export/In/DELFOR_$SCRIPTNAME$.xml").native());
    EXPECT_EQ(rules[1].sourceKeyCode, partner_.keyCode);
    EXPECT_EQ(rules[2].sourceDir, "$DATA$\\Export\\Kept");
    EXPECT_EQ(rules[3].targetFilename, "/srv/shared/in/DELFOR.xml");
    // The position in the report counts from one: rule[2] is rules[1] here.
    EXPECT_THAT(lines, Contains(AllOf(HasSubstr("autorules.xml, /automation/rules/rule[2]/target/filename"),
                                      HasSubstr((root / "Export/In").native()))));

    // The first call recorded the current root, so there is no longer a difference to follow.
    EXPECT_EQ(FollowDataRoot(stores_), std::nullopt) << "told once";
    EXPECT_EQ(Registry().ReadAs<std::string>(kRegistryRoot, "DataRoot"), root.string());
}

TEST_F(DataRootMoveTest, AFreshRootIsRecordedAndADamagedJobListIsLeftAsItIs) {
    EXPECT_EQ(FollowDataRoot(stores_), std::nullopt);
    EXPECT_EQ(Registry().ReadAs<std::string>(kRegistryRoot, "DataRoot"), DirMan().DataRoot().string());

    const Path old = "/srv/qx5-old-root";
    // The registry already names the current root here, so the move is called directly with the
    // old root instead of through FollowDataRoot.
    StoreAsIn(old);
    const Path jobs = DirMan().Decode(kJobFile);
    // Cutting off the last three bytes leaves a job list that cannot be read in full. The move
    // must report it by its path and leave it byte for byte, not write back a part of it.
    const Bytes damaged = ReadFile(jobs).substr(0, ReadFile(jobs).size() - 3);
    Spit(jobs, damaged);
    const RootMove move = MoveStoredPaths(old, DirMan().DataRoot(), stores_);
    EXPECT_EQ(ReadFile(jobs), damaged);
    EXPECT_THAT(move.problems, ElementsAre(HasSubstr(jobs.string())));
    // The 6 paths of a full move less the one in the job list.
    EXPECT_EQ(move.moved.size(), 5U) << "the partner's folders, the rules and the base folder";
}

TEST_F(DataRootMoveTest, AStoreThatCouldNotBeMovedKeepsTheOldRootRecordedAndIsMovedAtTheNextTry) {
    const Path old = "/srv/qx5-old-root";
    Registry().Write(kRegistryRoot, "DataRoot", old.string());
    StoreAsIn(old);
    const Path root = DirMan().DataRoot();
    const Path jobs = DirMan().Decode(kJobFile);
    const Bytes whole = ReadFile(jobs);
    Spit(jobs, whole.substr(0, whole.size() - 3));

    const auto first = FollowDataRoot(stores_);
    ASSERT_TRUE(first);
    EXPECT_THAT(first->problems, ElementsAre(HasSubstr(jobs.string())));
    const std::vector<std::string> told = DescribeRootMove(*first);
    EXPECT_THAT(told, Contains(AllOf(HasSubstr("Not moved"), HasSubstr(jobs.string()))));
    EXPECT_THAT(told.back(), HasSubstr("tried again at the next start"));
    // The recorded root is what triggers the next try. If it changed now, the paths in the job
    // list would never be moved.
    EXPECT_EQ(Registry().ReadAs<std::string>(kRegistryRoot, "DataRoot"), old.string());

    // The job list is brought back whole: the next try moves it, and only it.
    Spit(jobs, whole);
    const auto second = FollowDataRoot(stores_);
    ASSERT_TRUE(second);
    EXPECT_THAT(second->problems, ElementsAre());
    // The other five paths already point into the new root and are not moved or reported again, so
    // a repeated try does no harm.
    ASSERT_EQ(second->moved.size(), 1U);
    EXPECT_EQ(second->moved[0].where, jobs.string());
    EXPECT_EQ(ReadJobFile(ReadFile(jobs)).jobs.at(0).files.at(0).file, root / "Odette/Out/Peer/ORDERS");
    EXPECT_EQ(Registry().ReadAs<std::string>(kRegistryRoot, "DataRoot"), root.string());
    EXPECT_EQ(FollowDataRoot(stores_), std::nullopt);
}

} // namespace
} // namespace qx5::test
