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

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(PathIntoRoot, TakesOnlyAbsolutePathsInsideTheOldRoot) {
    struct Case {
        std::string_view stored;
        std::optional<std::string> moved;
    };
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
}

class DataRootMoveTest : public JobsTest {
protected:
    /// A partner and a job as a station in `old` stored them: absolute paths into that root.
    void StoreAsIn(const Path& old) {
        partner_ = AddOFTPPartner("Peer", [&](TOFTPPartnerEdit& record) {
            record.SetDirIncoming((old / "Odette/In/Peer").native() + "/");
            record.SetDirOutgoing((old / "Odette/Out/Peer").native());
        });
        const JobPtr job = NewJob(partner_, {"ORDERS"});
        std::vector<JobFileEntry> files = job->FileEntries();
        files.front().file = old / "Odette/Out/Peer/ORDERS";
        files.push_back({.file = "/srv/shared/out/KEPT"});
        Spit(DirMan().Decode(kJobFile), WriteJobFile({{*job, files}}));
        Settings().Set(kBaseOut, (old / "Odette/Out").native());
    }

    TestPartner partner_;
};

TEST_F(DataRootMoveTest, PathsIntoTheRootThatTheDataCameFromFollowItOnceAndOthersStay) {
    const Path old = "/srv/qx5-old-root";
    Registry().Write(kRegistryRoot, "DataRoot", old.string());
    StoreAsIn(old);
    const Path root = DirMan().DataRoot();

    const auto move = FollowDataRoot();
    ASSERT_TRUE(move);
    EXPECT_EQ(move->moved.size(), 4U);
    EXPECT_THAT(move->problems, ElementsAre());
    const std::vector<std::string> lines = DescribeRootMove(*move);
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_THAT(lines[0], HasSubstr(old.string()));
    EXPECT_THAT(lines[1], HasSubstr("\"" + (root / "Odette/In/Peer").string() + "/\""));

    TOFTPPartnerRead partner;
    ASSERT_TRUE(partner.SetPartner(partner_.keyCode));
    EXPECT_EQ(partner.GetDirIncoming(), (root / "Odette/In/Peer").native() + "/");
    EXPECT_EQ(partner.GetDirOutgoing(), (root / "Odette/Out/Peer").native());
    const auto files = ReadJobFile(ReadFile(DirMan().Decode(kJobFile))).jobs.at(0).files;
    EXPECT_EQ(files.at(0).file, root / "Odette/Out/Peer/ORDERS");
    EXPECT_EQ(files.at(1).file, "/srv/shared/out/KEPT");
    EXPECT_EQ(Settings().Get(kBaseOut), (root / "Odette/Out").native());

    EXPECT_EQ(FollowDataRoot(), std::nullopt) << "told once";
    EXPECT_EQ(Registry().ReadAs<std::string>(kRegistryRoot, "DataRoot"), root.string());
}

TEST_F(DataRootMoveTest, AFreshRootIsRecordedAndADamagedJobListIsLeftAsItIs) {
    EXPECT_EQ(FollowDataRoot(), std::nullopt);
    EXPECT_EQ(Registry().ReadAs<std::string>(kRegistryRoot, "DataRoot"), DirMan().DataRoot().string());

    const Path old = "/srv/qx5-old-root";
    StoreAsIn(old);
    const Path jobs = DirMan().Decode(kJobFile);
    const Bytes damaged = ReadFile(jobs).substr(0, ReadFile(jobs).size() - 3);
    Spit(jobs, damaged);
    const RootMove move = MoveStoredPaths(old, DirMan().DataRoot());
    EXPECT_EQ(ReadFile(jobs), damaged);
    EXPECT_THAT(move.problems, ElementsAre(HasSubstr(jobs.string())));
    EXPECT_EQ(move.moved.size(), 3U) << "the partner's folders and the base folder";
}

} // namespace
} // namespace qx5::test
