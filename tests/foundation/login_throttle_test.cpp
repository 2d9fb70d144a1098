#include "foundation/login_throttle.h"
#include "foundation/support/throttle_clock.h"

#include <gmock/gmock.h>
#include <thread>

namespace qx5 {
namespace {

using namespace std::chrono_literals;

class LoginThrottleTest : public ::testing::Test {
protected:
    /// A login from `address` whose turn has come; fails the test when it must wait.
    LoginThrottle::Attempt Now(const std::string& address) {
        std::optional<LoginThrottle::Attempt> attempt = throttle.Arrive(address);
        EXPECT_TRUE(attempt);
        EXPECT_EQ(attempt->Due(), std::nullopt) << address;
        return std::move(*attempt);
    }
    /// How long a login from `address` waits for its turn.
    Milliseconds Wait(LoginThrottle::Attempt& attempt) {
        const std::optional<SteadyTime> due = attempt.Due();
        return due ? std::chrono::ceil<Milliseconds>(*due - SteadyNow()) : 0ms;
    }

    TestClock clock{DateTime::From({2026, 3, 1})};
    LoginThrottle throttle;
};

TEST_F(LoginThrottleTest, AfterAFailureEveryLoginWaitsTwiceAsLongAsTheOneBeforeARightOneToo) {
    Now("192.0.2.1").Failed();
    for (const Milliseconds delay : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
        std::optional<LoginThrottle::Attempt> next = throttle.Arrive("192.0.2.1");
        ASSERT_TRUE(next);
        EXPECT_EQ(Wait(*next), delay);
        clock.Advance(delay - 1ms);
        EXPECT_TRUE(next->Due()) << "not a moment earlier";
        clock.Advance(1ms);
        EXPECT_EQ(next->Due(), std::nullopt);
        next->Failed();
    }
    // Another address is not held back; a right password is, and then forgets the failures.
    Now("192.0.2.2").Succeeded();
    std::optional<LoginThrottle::Attempt> right = throttle.Arrive("192.0.2.1");
    EXPECT_EQ(Wait(*right), 30s);
    clock.Advance(30s);
    EXPECT_EQ(right->Due(), std::nullopt);
    right->Succeeded();
    Now("192.0.2.1").Failed();
    std::optional<LoginThrottle::Attempt> again = throttle.Arrive("192.0.2.1");
    EXPECT_EQ(Wait(*again), 1s) << "the success has forgotten the failures";
}

TEST_F(LoginThrottleTest, AGuestThatGivesUpOrGuessesSideBySideGainsNoTime) {
    Now("192.0.2.1").Failed();
    clock.Advance(1s);
    {
        // Dropped while it is being judged: its turn counts as failed all the same.
        LoginThrottle::Attempt dropped = Now("192.0.2.1");
    }
    std::optional<LoginThrottle::Attempt> first = throttle.Arrive("192.0.2.1");
    std::optional<LoginThrottle::Attempt> second = throttle.Arrive("192.0.2.1");
    EXPECT_EQ(Wait(*first), 2s);
    clock.Advance(2s);
    EXPECT_EQ(first->Due(), std::nullopt);
    EXPECT_EQ(Wait(*second), 4s) << "one turn at a time, the next after the delay of the one before";
    first->Failed();
    EXPECT_EQ(Wait(*second), 4s);

    // Without failures, logins go at once and side by side; both failures count.
    LoginThrottle::Attempt a = Now("192.0.2.9");
    LoginThrottle::Attempt b = Now("192.0.2.9");
    a.Failed();
    b.Failed();
    std::optional<LoginThrottle::Attempt> c = throttle.Arrive("192.0.2.9");
    EXPECT_EQ(Wait(*c), 2s);

    clock.Advance(LoginThrottle::kMemory + 1s);
    Now("192.0.2.1").Failed();
    std::optional<LoginThrottle::Attempt> later = throttle.Arrive("192.0.2.1");
    EXPECT_EQ(Wait(*later), 1s) << "a quarter of an hour without failures forgets";
}

TEST_F(LoginThrottleTest, GuessesSentAllAtOnceFromANewAddressAreCheckedAFewAtATime) {
    std::vector<LoginThrottle::Attempt> checked;
    for (int i = 0; i < LoginThrottle::kChecksAtOnce; ++i)
        checked.push_back(Now("192.0.2.7"));
    std::vector<LoginThrottle::Attempt> held;
    for (int i = 0; i < 1000; ++i) {
        if (std::optional<LoginThrottle::Attempt> attempt = throttle.Arrive("192.0.2.7")) {
            EXPECT_TRUE(attempt->Due()) << "waits until a check has ended";
            held.push_back(std::move(*attempt));
        }
    }
    EXPECT_EQ(held.size(), std::size_t{LoginThrottle::kWaitersPerAddress}) << "the rest are turned away unchecked";
    checked.front().Failed();
    EXPECT_EQ(Wait(held.front()), 1s) << "the first verdict holds the others back";
    for (LoginThrottle::Attempt& attempt : checked)
        attempt.Failed();
    EXPECT_EQ(Wait(held.front()), 8s);
    Now("192.0.2.8").Succeeded();

    // A check that succeeds lets the next one go at once.
    std::vector<LoginThrottle::Attempt> right;
    for (int i = 0; i < LoginThrottle::kChecksAtOnce; ++i)
        right.push_back(Now("192.0.2.9"));
    std::optional<LoginThrottle::Attempt> next = throttle.Arrive("192.0.2.9");
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->Due());
    right.back().Succeeded();
    EXPECT_EQ(next->Due(), std::nullopt);
    next->Succeeded();
    right.pop_back();
    right.clear();
    Now("192.0.2.9").Failed();
    std::optional<LoginThrottle::Attempt> after = throttle.Arrive("192.0.2.9");
    EXPECT_EQ(Wait(*after), 1s) << "attempts gone without a verdict leave no failure behind";
}

TEST_F(LoginThrottleTest, OnlyAFewLoginsMayWaitAndTheRestAreTurnedAwayUnchecked) {
    std::vector<LoginThrottle::Attempt> waiting;
    for (int i = 0; i < LoginThrottle::kWaiters / LoginThrottle::kWaitersPerAddress; ++i) {
        const std::string address = "192.0.2." + std::to_string(i);
        Now(address).Failed();
        for (int j = 0; j < LoginThrottle::kWaitersPerAddress; ++j) {
            std::optional<LoginThrottle::Attempt> attempt = throttle.Arrive(address);
            ASSERT_TRUE(attempt) << address;
            waiting.push_back(std::move(*attempt));
        }
        EXPECT_FALSE(throttle.Arrive(address)) << "the address's places are taken";
    }
    EXPECT_TRUE(throttle.Arrive("198.51.100.9")) << "an address without failures takes no place";
    Now("198.51.100.1").Failed();
    EXPECT_FALSE(throttle.Arrive("198.51.100.1")) << "every place is taken";
    waiting.pop_back();
    EXPECT_TRUE(throttle.Arrive("198.51.100.1")) << "a caller that leaves frees its place";
}

TEST_F(LoginThrottleTest, AThreadWaitsForItsTurnUntilTheClockComesOrItGivesUp) {
    Now("192.0.2.1").Failed();
    std::atomic<bool> stop = false;
    std::optional<LoginThrottle::Attempt> held = throttle.Arrive("192.0.2.1");
    std::optional<LoginThrottle::Attempt> givenUp = throttle.Arrive("192.0.2.1");
    bool turn = false;
    bool gaveUp = false;
    std::jthread first([&] { turn = held->Await(); });
    std::jthread second([&] { gaveUp = !givenUp->Await([&] { return stop.load(); }); });
    stop = true;
    second.join();
    EXPECT_TRUE(gaveUp);
    clock.Advance(1s);
    throttle.Wake();
    first.join();
    EXPECT_TRUE(turn);
}

TEST_F(LoginThrottleTest, AThousandWrongLoginsFromOneAddressTakeHoursByTheClock) {
    const test::ThrottleClock driver(clock, throttle);
    for (int i = 0; i < 1000; ++i) {
        std::optional<LoginThrottle::Attempt> attempt = throttle.Arrive("192.0.2.1");
        ASSERT_TRUE(attempt && attempt->Await());
        attempt->Failed();
    }
    EXPECT_GE(driver.Moved(), 1h);
    EXPECT_EQ(driver.Moved(), 1s + 2s + 4s + 8s + 16s + 994 * 30s);
}

TEST(LoginThrottleWithout, NoThrottleLetsEveryLoginGoAtOnce) {
    std::optional<LoginThrottle::Attempt> attempt = ArriveForLogin("192.0.2.1");
    ASSERT_TRUE(attempt);
    EXPECT_EQ(attempt->Due(), std::nullopt);
    attempt->Failed();
}

} // namespace
} // namespace qx5
