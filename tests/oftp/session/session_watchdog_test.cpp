#include "oftp/session/session_watchdog.h"

#include <gtest/gtest.h>

namespace qx5 {
namespace {

using Action = SessionWatchdog::Action;
using Verdict = SessionWatchdog::Verdict;
using Look = SessionWatchdog::Look;

constexpr Look kRunning{.threadRunning = true};
constexpr Look kTimedOut{.threadRunning = true, .secondsTimedOut = 1};

/// Runs `turns` turns that all look like `look`; returns the verdicts that were not "nothing", by turn (1-based).
std::vector<std::pair<int, Verdict>> Turns(SessionWatchdog& dog, const Look& look, int turns, int first = 1) {
    std::vector<std::pair<int, Verdict>> seen;
    for (int turn = first; turn < first + turns; ++turn)
        if (const Verdict v = dog.Turn(look); v.action != Action::None)
            seen.emplace_back(turn, v);
    return seen;
}

TEST(SessionWatchdog, ALineThreadThatEndedIsBelievedFromTheThirdTurnAndGivenUpOnce) {
    SessionWatchdog early;
    EXPECT_EQ(Turns(early, {}, 5),
              (std::vector<std::pair<int, Verdict>>{{3, {Action::GiveUp, TTimeoutError::ThreadTerminated}}}));
    EXPECT_TRUE(early.GaveUp());

    // A thread that ran for a while is believed at the first turn it does not.
    SessionWatchdog late;
    EXPECT_TRUE(Turns(late, kRunning, 10).empty());
    EXPECT_EQ(late.Turn({}), (Verdict{Action::GiveUp, TTimeoutError::ThreadTerminated}));
}

TEST(SessionWatchdog, ATimeOutAsksForStepsFromTheSixteenthTurnAndGivesUpAfterTwentyOne) {
    SessionWatchdog dog;
    const auto seen = Turns(dog, kTimedOut, 60);
    ASSERT_EQ(seen.size(), 22u);
    EXPECT_EQ(seen.front(), (std::pair<int, Verdict>{16, {Action::AskForStep}}));
    EXPECT_EQ(seen[20], (std::pair<int, Verdict>{36, {Action::AskForStep}}));
    EXPECT_EQ(seen.back(), (std::pair<int, Verdict>{37, {Action::GiveUp, TTimeoutError::ThreadWaits}}));
}

TEST(SessionWatchdog, AStepThatRunsPastTheTimeOutHangsOnlyAfterSixtySeconds) {
    // Each case: seconds since the time-out ran out, while a step runs, at the twentieth turn.
    const std::vector<std::pair<int, Verdict>> cases{
        {0, {}}, {1, {}}, {59, {}}, {60, {Action::GiveUp, TTimeoutError::ThreadHangs}}};
    for (const auto& [seconds, expected] : cases) {
        SessionWatchdog dog;
        Turns(dog, kRunning, 19);
        EXPECT_EQ(dog.Turn({.threadRunning = true, .stepRunning = true, .secondsTimedOut = seconds}), expected)
            << seconds << " s";
    }
    // A step that runs is never asked for another, and its turns do not bring the end nearer.
    SessionWatchdog busy;
    EXPECT_TRUE(Turns(busy, {.threadRunning = true, .stepRunning = true, .secondsTimedOut = 30}, 100).empty());
    EXPECT_EQ(Turns(busy, kTimedOut, 1, 101).front().second.action, Action::AskForStep);
}

TEST(SessionWatchdog, AfterGivingUpItSaysNothingMore) {
    SessionWatchdog dog;
    Turns(dog, kTimedOut, 40);
    ASSERT_TRUE(dog.GaveUp());
    EXPECT_TRUE(Turns(dog, {}, 10).empty());
    EXPECT_TRUE(Turns(dog, {.threadRunning = true, .stepRunning = true, .secondsTimedOut = 100}, 10).empty());
}

} // namespace
} // namespace qx5
