/*
 * Tests how logins from one address are slowed down after failures, on a clock that the tests move
 * themselves. An attempt comes from Arrive, gets its turn through Due or Await, and ends with
 * Failed, Succeeded or by being dropped. Due does more than report: once it gives nothing, the
 * attempt has its turn and the next from that address must wait for it. RoomTest adds real threads
 * that wait in a listener's limited places, where logins can also be refused or sent away.
 */
#include "foundation/login_throttle.h"
#include "foundation/support/throttle_clock.h"
#include "support/wait.h"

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
        // Asking is also what takes the turn, so the attempt handed back is already being checked.
        EXPECT_EQ(attempt->Due(), std::nullopt) << address;
        return std::move(*attempt);
    }
    /// How long a login from `address` waits for its turn.
    Milliseconds Wait(LoginThrottle::Attempt& attempt) {
        // Rounded up, so that a wait with a fraction of a millisecond left is not taken for zero.
        // When the turn has come this takes it, as Due does.
        const std::optional<SteadyTime> due = attempt.Due();
        return due ? std::chrono::ceil<Milliseconds>(*due - SteadyNow()) : 0ms;
    }

    // Stands before throttle, so that test time is in force from the throttle's construction to
    // its end.
    TestClock clock{DateTime::From({2026, 3, 1})};
    LoginThrottle throttle;
};

TEST_F(LoginThrottleTest, AfterAFailureEveryLoginWaitsTwiceAsLongAsTheOneBeforeARightOneToo) {
    Now("192.0.2.1").Failed();
    // The delay doubles from 1 s with each failure and stops at 30 s, where the next step would be
    // 32.
    for (const Milliseconds delay : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
        std::optional<LoginThrottle::Attempt> next = throttle.Arrive("192.0.2.1");
        ASSERT_TRUE(next);
        EXPECT_EQ(Wait(*next), delay);
        // One millisecond short of the delay the turn must not have come, and with the last one it
        // must.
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
    // The failure and the dropped turn make two, hence 2 s.
    EXPECT_EQ(Wait(*first), 2s);
    clock.Advance(2s);
    EXPECT_EQ(first->Due(), std::nullopt);
    // While the first is being judged it is reckoned as the third failure, so the second already
    // waits 4 s. The verdict below then changes nothing.
    EXPECT_EQ(Wait(*second), 4s) << "one turn at a time, the next after the delay of the one before";
    first->Failed();
    EXPECT_EQ(Wait(*second), 4s);

    // Without failures, logins go at once and side by side; both failures count.
    LoginThrottle::Attempt a = Now("192.0.2.9");
    LoginThrottle::Attempt b = Now("192.0.2.9");
    a.Failed();
    b.Failed();
    // Two failures count here although neither login had to wait, so the delay is 2 s and not 1 s.
    std::optional<LoginThrottle::Attempt> c = throttle.Arrive("192.0.2.9");
    EXPECT_EQ(Wait(*c), 2s);

    // One second beyond the memory, so the next failure counts as a first one again.
    clock.Advance(LoginThrottle::kMemory + 1s);
    Now("192.0.2.1").Failed();
    std::optional<LoginThrottle::Attempt> later = throttle.Arrive("192.0.2.1");
    EXPECT_EQ(Wait(*later), 1s) << "a quarter of an hour without failures forgets";
}

TEST_F(LoginThrottleTest, GuessesSentAllAtOnceFromANewAddressAreCheckedAFewAtATime) {
    std::vector<LoginThrottle::Attempt> checked;
    for (int i = 0; i < LoginThrottle::kChecksAtOnce; ++i)
        checked.push_back(Now("192.0.2.7"));
    // None of these can have its turn while all checks allowed at once are running, although the
    // address has no failure yet.
    std::vector<LoginThrottle::Attempt> held;
    for (int i = 0; i < 100; ++i) {
        held.push_back(throttle.Arrive("192.0.2.7"));
        EXPECT_TRUE(held.back().Due()) << "waits until a check has ended";
    }
    checked.front().Failed();
    EXPECT_EQ(Wait(held.front()), 1s) << "the first verdict holds the others back";
    for (LoginThrottle::Attempt& attempt : checked)
        attempt.Failed();
    // 8 s is the delay after four failures: 1, 2, 4, 8. The logins that were held have added
    // nothing to it.
    EXPECT_EQ(Wait(held.front()), 8s);
    Now("192.0.2.8").Succeeded();

    // A check that succeeds lets the next one go at once.
    std::vector<LoginThrottle::Attempt> right;
    for (int i = 0; i < LoginThrottle::kChecksAtOnce; ++i)
        right.push_back(Now("192.0.2.9"));
    LoginThrottle::Attempt next = throttle.Arrive("192.0.2.9");
    EXPECT_TRUE(next.Due());
    // One success frees a place and brings no delay, so the waiting login goes without the clock
    // moving.
    right.back().Succeeded();
    EXPECT_EQ(next.Due(), std::nullopt);
    next.Succeeded();
    right.pop_back();
    // The others are dropped unjudged. Had they counted as failures, the one below would lead to
    // more than 1 s.
    right.clear();
    Now("192.0.2.9").Failed();
    LoginThrottle::Attempt after = throttle.Arrive("192.0.2.9");
    EXPECT_EQ(Wait(after), 1s) << "attempts gone without a verdict leave no failure behind";
}

/// Logins that wait for their turn in threads of their own, each in a place of the listener's room.
class RoomTest : public LoginThrottleTest {
protected:
    // Kept behind a pointer, since its thread and the tests hold references to it while the list
    // grows.
    struct Waiter {
        LoginThrottle::Attempt attempt;
        std::optional<bool> turn; ///< what `Await` said, once it has; guarded by `mutex`
        // Last, so that it is destroyed and thereby joined first, while the attempt and the answer
        // it uses still exist.
        std::jthread thread;
    };
    ~RoomTest() override {
        // Must come before the threads are joined, because a login whose turn has not come would
        // otherwise wait on the test clock for ever.
        stop = true;
        waiters.clear();
    }
    /// A login from `address` that waits in the room, once it holds a place there (or `placed` says so) or has its
    /// answer.
    Waiter& WaitIn(const std::string& address, const std::function<bool()>& placed = {}) {
        // Taken before the thread starts; a count above it shows that the new login has its place.
        // Where a login replaces another the count stays the same, and the caller has to pass
        // `placed`.
        const std::size_t before = admission.Waiting();
        Waiter& waiter = *waiters.emplace_back(std::make_unique<Waiter>(Waiter{throttle.Arrive(address), {}, {}}));
        waiter.thread = std::jthread([&waiter, this] {
            const bool turn = waiter.attempt.Await([this] { return stop.load(); }, &room);
            // Locked after Await has returned. Held during the wait, the mutex would block Answer
            // and so the test itself.
            const std::scoped_lock lock(mutex);
            waiter.turn = turn;
        });
        // Returning only now fixes the order of arrival, on which it depends who is refused or
        // sent away.
        EXPECT_TRUE(
            test::WaitUntil([&] { return Answer(waiter) || (placed ? placed() : admission.Waiting() > before); }));
        return waiter;
    }
    /// What `Await` said, once it has.
    std::optional<bool> Answer(const Waiter& waiter) {
        const std::scoped_lock lock(mutex);
        return waiter.turn;
    }
    /// Why `Await` said false, once it has.
    std::optional<LoginRefusal> Refused(const Waiter& waiter) {
        // The refusal is read after the answer is there, when the thread has finished with the
        // attempt.
        EXPECT_TRUE(test::WaitUntil([&] { return Answer(waiter).has_value(); }));
        EXPECT_EQ(Answer(waiter), false);
        return waiter.attempt.Refusal();
    }

    CallerAdmission admission;
    // Four places in all and two for an address. The function reads `closing`, declared further
    // down, when it is called and not while the room is built.
    const LoginRoom room{admission, [] { return AdmissionLimits{.places = 4, .perAddress = 2}; },
                         [this] { return closing.load(); }};
    std::atomic<bool> closing = false;
    std::atomic<bool> stop = false;
    std::mutex mutex;
    std::vector<std::unique_ptr<Waiter>> waiters;
};

TEST_F(RoomTest, LoginsThatWaitHoldPlacesOfTheirListenerSoThatGuessesFromElsewhereTakeNoAddresssTurn) {
    // One failure each, so that every later login from these addresses has to wait 1 s and needs a
    // place.
    for (const char* address : {"192.0.2.1", "192.0.2.2", "198.51.100.7"})
        Now(address).Failed();
    Waiter& first = WaitIn("192.0.2.1");
    WaitIn("192.0.2.1");
    EXPECT_EQ(Refused(WaitIn("192.0.2.1")), LoginRefusal::AddressBusy) << "two from one address at most";
    WaitIn("192.0.2.2");
    WaitIn("192.0.2.2");
    // Two addresses with two logins each; the refused fifth took no place.
    EXPECT_EQ(admission.Waiting(), 4U);

    // The user with one typo takes the place that has waited longest among the busiest addresses.
    Waiter& user = WaitIn("198.51.100.7", [&] { return Answer(first).has_value(); });
    EXPECT_EQ(Refused(first), LoginRefusal::SentAway);
    EXPECT_EQ(admission.Waiting(), 4U);
    EXPECT_FALSE(Answer(user)) << "it waits for its own turn";
    EXPECT_EQ(Refused(WaitIn("192.0.2.1")), LoginRefusal::ListenerBusy)
        << "an address whose login was sent away so takes no other's place for a while";

    // After this second one login from each of the three addresses has its turn, so three of the
    // four places become free.
    clock.Advance(1s);
    // The threads sleep in real time and do not see the test clock move until they are woken.
    throttle.Wake();
    ASSERT_TRUE(test::WaitUntil([&] { return Answer(user).has_value(); }));
    EXPECT_TRUE(*Answer(user)) << "within its own delay, whatever the others do";
    user.attempt.Succeeded();
    EXPECT_TRUE(test::WaitUntil([&] { return admission.Waiting() == 1U; }))
        << "a place is free once its turn has come; the second from 192.0.2.2 waits for the next";
}

TEST_F(RoomTest, ALoginFindsNoPlaceWhenEveryAddressHoldsAsFewAsItsOwn) {
    for (const char* address : {"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4"}) {
        Now(address).Failed();
        WaitIn(address);
    }
    // The room is full with one login for each address. As no address holds more than this one,
    // nobody is sent away for it.
    EXPECT_EQ(Refused(WaitIn("192.0.2.1")), LoginRefusal::ListenerBusy);
    EXPECT_EQ(admission.Waiting(), 4U);
    // Ends the four waits without a wake and without the clock moving. The fifth waiter was
    // refused before and keeps its first answer.
    closing = true;
    for (const auto& waiter : waiters)
        EXPECT_EQ(Refused(*waiter), waiter == waiters.back() ? LoginRefusal::ListenerBusy : LoginRefusal::Closing)
            << "a listener that stops ends every wait";
    EXPECT_EQ(admission.Waiting(), 0U);
    for (const LoginRefusal refusal : {LoginRefusal::AddressBusy, LoginRefusal::ListenerBusy, LoginRefusal::SentAway,
                                       LoginRefusal::Closing, LoginRefusal::CallerGone})
        EXPECT_FALSE(LoginRefusalText(refusal).empty());
}

TEST_F(LoginThrottleTest, AThreadWaitsForItsTurnUntilTheClockComesOrItGivesUp) {
    Now("192.0.2.1").Failed();
    std::atomic<bool> stop = false;
    std::optional<LoginThrottle::Attempt> held = throttle.Arrive("192.0.2.1");
    std::optional<LoginThrottle::Attempt> givenUp = throttle.Arrive("192.0.2.1");
    // Plain variables will do, as each is read after the thread that writes it has been joined.
    bool turn = false;
    bool gaveUp = false;
    std::jthread first([&] { turn = held->Await(); });
    std::jthread second([&] { gaveUp = !givenUp->Await([&] { return stop.load(); }); });
    stop = true;
    // Joined before the clock moves, so it can have ended through `stop` and not because its turn
    // came.
    second.join();
    EXPECT_TRUE(gaveUp);
    clock.Advance(1s);
    throttle.Wake();
    first.join();
    EXPECT_TRUE(turn);
}

TEST_F(LoginThrottleTest, AThousandWrongLoginsFromOneAddressTakeHoursByTheClock) {
    // Moves the clock on while Await waits in this thread, and adds up how far.
    const test::ThrottleClock driver(clock, throttle);
    for (int i = 0; i < 1000; ++i) {
        std::optional<LoginThrottle::Attempt> attempt = throttle.Arrive("192.0.2.1");
        ASSERT_TRUE(attempt && attempt->Await());
        attempt->Failed();
    }
    EXPECT_GE(driver.Moved(), 1h);
    // The first login goes at once, the next five wait 1 to 16 s and the other 994 wait 30 s each:
    // 29851 s, a little over eight hours.
    EXPECT_EQ(driver.Moved(), 1s + 2s + 4s + 8s + 16s + 994 * 30s);
}

TEST(LoginThrottleWithout, NoThrottleLetsEveryLoginGoAtOnce) {
    // No throttle exists in this test, so the attempt has none behind it; it must have its turn at
    // once and still accept a verdict.
    std::optional<LoginThrottle::Attempt> attempt = ArriveForLogin("192.0.2.1");
    ASSERT_TRUE(attempt);
    EXPECT_EQ(attempt->Due(), std::nullopt);
    attempt->Failed();
}

} // namespace
} // namespace qx5
