/*
 * Checks how the time step of a new job looks, which interval it proposes and when a standing job
 * is offered. The rule functions are tested with plain values first. A real JobTimePage then shows
 * that one time picker serves as both start time and custom interval, without the two values
 * overwriting each other. The last test takes a partner from the fixture, since the offer depends
 * on the partner as well as on the job type.
 */
#include "common/partners/partners.h"
#include "foundation/dates.h"
#include "gui/jobs/job_edit_rules.h"
#include "gui/jobs/new_job/job_time_page.h"
#include "gui/jobs/new_job/job_time_rules.h"
#include "gui/support/gui_fixture.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

TEST(JobTimeRules, TheRepetitionControlsFollowTheChoice) {
    const DateTime day = DateTime::From({2030, 5, 6});
    struct Case {
        JobTimeChoice choice;
        bool standingShown;
        // The cases fill this by position: repeatEnabled, intervalCaption, intervalFollowsStart,
        // dateCaption, dateShown. Reordering the two neighbouring texts and flags in the struct
        // would silently change what the cases mean.
        TimeStepLook look;
    };
    // The two leading blanks belong to the caption. The text is filled in even where dateShown is
    // false, so hiding the date does not empty it.
    const std::string date = "  on " + DateToStr(day);
    for (const Case& c : {
             // a single job: the standing job's start is greyed, with its date beside it
             Case{{.startDate = day}, true, {false, "Start standing job at", true, date, true}},
             Case{{.startDate = day, .standingJob = true}, true, {true, "Start standing job at", true, date, true}},
             // a custom interval is a span of its own, and has no date
             Case{{.startDate = day, .standingJob = true, .repeatIndex = kRepeatIndividual},
                  true,
                  {true, "Repeat interval", false, date, false}},
             Case{{.startDate = day}, false, {false, "Start standing job at", true, date, false}},
         }) {
        const TimeStepLook look = LookOfTimeStep(c.choice, c.standingShown);
        EXPECT_EQ(look.repeatEnabled, c.look.repeatEnabled);
        EXPECT_EQ(look.intervalCaption, c.look.intervalCaption);
        EXPECT_EQ(look.intervalFollowsStart, c.look.intervalFollowsStart);
        EXPECT_EQ(look.dateCaption, c.look.dateCaption);
        EXPECT_EQ(look.dateShown, c.look.dateShown);
    }
}

// Choosing "custom interval" proposes the span of the repetition chosen before, not the time of day that the picker
// showed as the standing job's start.
TEST(JobTimeRules, ACustomIntervalStartsFromTheRepetitionBeforeIt) {
    // Daily does not propose its own 24 hours but one hour; a QTime ends just before 24 hours and
    // could not hold them.
    for (const auto& [previous, proposed] : {std::pair{0, Milliseconds(30s)},
                                             {1, Milliseconds(1min)},
                                             {2, Milliseconds(1h)},
                                             {kRepeatDaily, Milliseconds(1h)},
                                             {5, Milliseconds(1h)}})
        EXPECT_EQ(ProposedInterval(previous), proposed) << previous;

    // Qt needs its application object before a widget is built, and this test has no fixture to
    // provide one.
    TestApplication();
    JobTimePage page;
    page.Reset(FreshTimeChoice(DateTime::From({2026, 12, 31, 23, 40, 50})));
    page.StandingJob().setChecked(true);
    EXPECT_EQ(page.Interval().time(), QTime(23, 40, 50)) << "the standing job's start, while it follows";
    // The fresh choice repeats at index 2, so the proposal is one hour. The picker stops following
    // the start here, and 23:40:50 must survive in startTime although it is no longer displayed.
    page.Frequency().setCurrentIndex(kRepeatIndividual);
    EXPECT_EQ(page.Choice().interval, 1h);
    EXPECT_EQ(page.Choice().startTime, 23h + 40min + 50s) << "the start stays";
    page.resize(560, 200);
    SaveScreenshot(page, "new-job-custom-interval");
    // The typed 1:30 is dropped on purpose: going to index 1 and back proposes that repetition's
    // one minute again.
    page.Interval().setTime(QTime(1, 30));
    page.Frequency().setCurrentIndex(1);
    page.Frequency().setCurrentIndex(kRepeatIndividual);
    EXPECT_EQ(page.Choice().interval, 1min);
}

class JobTimeOfferTest : public GuiTest {};

TEST_F(JobTimeOfferTest, AStandingJobIsOfferedForFilesButNotForATestFile) {
    const auto oftp = Partners().CreatePartnerInstance(partner_.keyCode);
    ASSERT_TRUE(oftp);
    EXPECT_TRUE(OffersStandingJob(TJobType::jtNormal, oftp.get()));
    EXPECT_TRUE(OffersStandingJob(TJobType::jtEngdat, oftp.get()));
    EXPECT_FALSE(OffersStandingJob(TJobType::jtSendTestFile, oftp.get()));
    // Without a partner there is no standing job, even for a job type that otherwise offers one.
    EXPECT_FALSE(OffersStandingJob(TJobType::jtNormal, nullptr));
    EXPECT_THAT(TimeStepDescription(TJobType::jtSendTestFile), ::testing::Not(::testing::HasSubstr("schedule")));

    const JobTimeChoice fresh = FreshTimeChoice(DateTime::From({2030, 5, 6, 7, 8, 9, 500}));
    // Only the day is compared, because the time of day is kept separately in startTime, where the
    // 500 milliseconds are cut off.
    EXPECT_EQ(fresh.startDate.Date(), DateTime::From({2030, 5, 6}));
    EXPECT_EQ(fresh.startTime, 7h + 8min + 9s) << "whole seconds, as the picker shows them";
    EXPECT_FALSE(fresh.standingJob);
    EXPECT_EQ(fresh.repeatIndex, 2) << "each hour";
}

} // namespace
} // namespace qx5::test
