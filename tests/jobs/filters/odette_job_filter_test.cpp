/*
 * Sends items through the TFilter_OdetteJob filter and checks by which output they leave, which
 * files were moved and which jobs the list reports as inserted, with Run settling the list after
 * each filter call.
 */
#include "foundation/dates.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/files.h"

namespace qx5 {
namespace {

using testing::ElementsAre;

class OdetteJobFilter : public test::JobsTest {
protected:
    std::string Run(PinItemPtr item, const std::string& keyCode) {
        const std::string left = RunFilter("TFilter_OdetteJob", {{"PartnerKeyCode", keyCode}}, std::move(item)).by;
        Step();
        return left;
    }

    const test::TestPartner partner = test::AddOFTPPartner("Acme");
    std::vector<TJobInfo> inserted;
    // Declared after inserted, so it is destroyed first and no callback can reach a vector that is
    // already gone.
    const Subscription watch = JobList().AddActionHandler(false, [this](auto action, const TOdetJob& job, bool) {
        if (action == TJobListAction::jlaJobInserted)
            inserted.push_back(job.GetJobInfo());
    });
};

TEST_F(OdetteJobFilter, ABatchBecomesOneJobOfTheFilesThatCouldMove) {
    const DateTime start = DateTime::From({2200, 1, 2, 3, 4, 5});
    const PinItemPtr item = CreatePinItem();
    // The item's own KeyCode wins over the filter parameter: 00000000 is no known partner, as the
    // next test shows, yet the job is made.
    item->metaData = {{"KeyCode", partner.keyCode}, {"NextTry", DateTimeToStr(start)}};
    item->AddFile(test::Spit(Root() / "drop/a", "a"), 0);
    // Never written to disk, so its move fails; a and b still make up the job.
    item->AddFile(Root() / "drop/gone", 0);
    item->AddFile(test::Spit(partner.outDir / "b", "b"), 0);
    EXPECT_EQ(Run(item, "00000000"), "Out");
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_THAT(inserted[0].files, ElementsAre(partner.outDir / "a", partner.outDir / "b"));
    EXPECT_EQ(inserted[0].dtNextTry, start);
    EXPECT_TRUE(Log().Contains("Some files could not be moved"));
}

TEST_F(OdetteJobFilter, NoJobWithoutAPartnerOrAFile) {
    const Path file = test::Spit(Root() / "drop/a", "a");
    EXPECT_EQ(Run(CreatePinItem(file), "00000000"), "Error");
    EXPECT_TRUE(Log().Contains("Partner not found in database."));
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(Run(CreatePinItem(Root() / "drop/gone"), partner.keyCode), "Error");
    EXPECT_TRUE(Log().Contains("Job creation aborted."));
    EXPECT_TRUE(inserted.empty());
}

} // namespace
} // namespace qx5
