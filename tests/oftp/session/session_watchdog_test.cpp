#include "oftp/session/session_watchdog.h"

#include <gtest/gtest.h>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using Action = SessionWatchdog::Action;
using Verdict = SessionWatchdog::Verdict;
using Look = SessionWatchdog::Look;

constexpr Look kRunning{.threadRunning = true};
constexpr Look kTimedOut{.threadRunning = true, .secondsTimedOut = 1};
constexpr Look kInStep{.threadRunning = true, .stepRunning = true, .secondsTimedOut = 30};

/// The manager looks at its lines about twice a second.
class SessionWatchdogTest : public ::testing::Test {
protected:
    /// Runs `looks` looks, half a second apart, that all see `look`; returns the verdicts that were not "nothing",
    /// by the look's number (1-based, counted over the test).
    std::vector<std::pair<int, Verdict>> Looks(SessionWatchdog& dog, const Look& look, int looks) {
        std::vector<std::pair<int, Verdict>> seen;
        for (int i = 0; i < looks; ++i)
            if (const Verdict v = Next(dog, look); v.action != Action::None)
                seen.emplace_back(looked_, v);
        return seen;
    }
    Verdict Next(SessionWatchdog& dog, const Look& look) {
        if (looked_++ > 0)
            clock_.Advance(500ms);
        return dog.Turn(look);
    }
    void Restart() { looked_ = 0; }

    TestClock clock_{DateTime::From({2024, 1, 1})};
    int looked_ = 0;
};

TEST_F(SessionWatchdogTest, ALineThreadThatEndedIsBelievedASecondAfterTheFirstLookAndGivenUpOnce) {
    SessionWatchdog early;
    EXPECT_EQ(Looks(early, {}, 5),
              (std::vector<std::pair<int, Verdict>>{{3, {Action::GiveUp, TTimeoutError::ThreadTerminated}}}));
    EXPECT_TRUE(early.GaveUp());

    // A thread that ran for a while is believed at the first look that finds it gone.
    Restart();
    SessionWatchdog late;
    EXPECT_TRUE(Looks(late, kRunning, 10).empty());
    EXPECT_EQ(Next(late, {}), (Verdict{Action::GiveUp, TTimeoutError::ThreadTerminated}));
}

TEST_F(SessionWatchdogTest, ATimeOutAsksForStepsFromSevenAndAHalfSecondsOnAndGivesUpAfterTenSecondsOfAsking) {
    SessionWatchdog dog;
    const auto seen = Looks(dog, kTimedOut, 60);
    ASSERT_EQ(seen.size(), 22u);
    EXPECT_EQ(seen.front(), (std::pair<int, Verdict>{16, {Action::AskForStep}}));
    EXPECT_EQ(seen[20], (std::pair<int, Verdict>{36, {Action::AskForStep}}));
    EXPECT_EQ(seen.back(), (std::pair<int, Verdict>{37, {Action::GiveUp, TTimeoutError::ThreadWaits}}));
}

TEST_F(SessionWatchdogTest, AManagerThatLooksSeldomKeepsTheDeadlinesInSeconds) {
    // Busy elsewhere, the manager looks only every three seconds: the time-out is judged and the line given up
    // after as many seconds as when it looks often.
    SessionWatchdog dog;
    std::vector<std::pair<int, Verdict>> seen;
    for (int second = 0; second <= 30; second += 3) {
        if (second > 0)
            clock_.Advance(3s);
        if (const Verdict v = dog.Turn(kTimedOut); v.action != Action::None)
            seen.emplace_back(second, v);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, Verdict>>{{9, {Action::AskForStep}},
                                                          {12, {Action::AskForStep}},
                                                          {15, {Action::AskForStep}},
                                                          {18, {Action::AskForStep}},
                                                          {21, {Action::GiveUp, TTimeoutError::ThreadWaits}}}));
}

TEST_F(SessionWatchdogTest, AStepThatRunsPastTheTimeOutHangsOnlyAfterSixtySeconds) {
    // Each case: seconds since the time-out ran out, while a step runs, ten seconds after the first look.
    const std::vector<std::pair<int, Verdict>> cases{
        {0, {}}, {1, {}}, {59, {}}, {60, {Action::GiveUp, TTimeoutError::ThreadHangs}}};
    for (const auto& [seconds, expected] : cases) {
        Restart();
        SessionWatchdog dog;
        Looks(dog, kRunning, 20);
        EXPECT_EQ(Next(dog, {.threadRunning = true, .stepRunning = true, .secondsTimedOut = seconds}), expected)
            << seconds << " s";
    }
    // A step that runs is never asked for another, and its time does not bring the end nearer.
    Restart();
    SessionWatchdog busy;
    EXPECT_TRUE(Looks(busy, kInStep, 100).empty());
    EXPECT_EQ(Next(busy, kTimedOut).action, Action::AskForStep);
    Looks(busy, kTimedOut, 10);
    EXPECT_TRUE(Looks(busy, kInStep, 100).empty());
    const auto rest = Looks(busy, kTimedOut, 20);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().second.action, Action::GiveUp);
    EXPECT_EQ(rest.size(), 11u) << "five seconds of asking before the steps, and the other five after them";

    // Asked, in a step, asked again, and so on: only the time outside the steps counts, but it does.
    Restart();
    SessionWatchdog fickle;
    Looks(fickle, kRunning, 15);
    int asks = 0;
    for (int look = 0; look < 100 && !fickle.GaveUp(); ++look)
        asks += Next(fickle, look % 2 == 0 ? kTimedOut : kInStep).action == Action::AskForStep ? 1 : 0;
    EXPECT_TRUE(fickle.GaveUp());
    EXPECT_EQ(asks, 21);
}

TEST_F(SessionWatchdogTest, AfterGivingUpItSaysNothingMore) {
    SessionWatchdog dog;
    Looks(dog, kTimedOut, 40);
    ASSERT_TRUE(dog.GaveUp());
    EXPECT_TRUE(Looks(dog, {}, 10).empty());
    EXPECT_TRUE(Looks(dog, {.threadRunning = true, .stepRunning = true, .secondsTimedOut = 100}, 10).empty());
}

} // namespace
} // namespace qx5
