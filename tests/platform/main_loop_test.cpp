/*
 * Plays both sides of a main loop: other threads hand in calls, and the test's own thread runs
 * them. The timer test moves a clock by hand, so its due times come without sleeping.
 */
#include "platform/main_loop.h"

#include "platform/error.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

TEST(MainLoop, RunsCallsOfOtherThreadsInOrder) {
    MainLoop loop;
    std::string seen;
    loop.SetExceptionHandler([&](const std::exception& error) { seen += error.what(); });
    const std::jthread worker([&] {
        loop.Post([&, payload = std::make_unique<char>('a')] { seen += *payload; });
        loop.Post([] { throw Exception("b"); });
        EXPECT_TRUE(loop.Invoke([&] { seen += loop.IsMainThread() ? "c" : "?"; }));
        // The exception returns to the thread that called `Invoke` and does not reach the handler,
        // so it leaves no trace in `seen`.
        EXPECT_THROW(loop.Invoke([] { throw Exception("to the caller"); }), Exception);
        loop.Quit(7);
    });
    EXPECT_EQ(loop.Run(), 7);
    EXPECT_EQ(seen, "abc");
}

TEST(MainLoop, AWaitingCallerIsReleasedByStopOrClose) {
    MainLoop loop;
    const auto call = [&](std::stop_token stop) { EXPECT_FALSE(loop.Invoke([] { ADD_FAILURE(); }, stop)); };
    // The temporary thread is stopped and joined within this statement; the call it gave up must
    // not run in the `ProcessPending` that follows.
    std::ignore = std::jthread(call).get_id();
    loop.ProcessPending();

    // An empty stop token can never be stopped, so only `Close` can release this caller.
    std::thread waiting(call, std::stop_token());
    EXPECT_TRUE(WaitUntil([&] { return loop.TimeToNextWork().has_value(); }));
    loop.Close();
    waiting.join();
}

TEST(MainLoop, TimersFollowTheClockAndNeverNest) {
    TestClock clock(DateTime::From({2025, 1, 1}));
    MainLoop loop;
    std::string seen;
    const auto timer = loop.StartTimer(1s, [&] {
        seen += 't';
        clock.Advance(1s);
        loop.ProcessPending();
    });
    loop.PostDelayed(1500ms, [&] { seen += 'd'; });
    EXPECT_EQ(loop.TimeToNextWork(), 1s);
    clock.Advance(1s);
    loop.ProcessPending();
    loop.ProcessPending();
    // The second 't' moved the clock to 3 s, so the timer is due again; stopping it prevents a
    // third.
    loop.StopTimer(timer);
    loop.ProcessPending();
    EXPECT_EQ(seen, "tdt");
    EXPECT_EQ(loop.TimeToNextWork(), std::nullopt);
}

} // namespace
} // namespace qx5::test
