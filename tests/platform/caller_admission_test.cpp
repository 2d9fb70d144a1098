/*
 * Tests how a listener bounds the callers that have not logged in yet, how long it waits to start
 * again after failures, and how repeated failures are summed up. A ticket from Admit stands for
 * one place, which comes back when the ticket is released, destroyed or evicted; the tests keep
 * tickets in a vector to hold places. Where minutes have to pass, a TestClock is set up first and
 * moved with Advance.
 */
#include "platform/net/caller_admission.h"
#include "platform/net/failure_tally.h"
#include "platform/net/listener_backoff.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <vector>

namespace qx5 {
namespace {

using namespace std::chrono_literals;

TEST(CallerAdmission, BoundsTheWaitingCallersInAllAndPerAddressAndFreesAPlaceAtTheLogin) {
    const AdmissionLimits limits{.places = 3, .perAddress = 2, .deadline = 15s};
    CallerAdmission admission;
    std::vector<AdmissionTicket> held;
    for (const char* address : {"192.0.2.1", "192.0.2.1"})
        held.push_back(*admission.Admit(address, limits));
    EXPECT_FALSE(admission.Admit("192.0.2.1", limits)) << "a third from one address";
    held.push_back(*admission.Admit("192.0.2.2", limits));
    EXPECT_FALSE(admission.Admit("192.0.2.3", limits)) << "all places taken";
    EXPECT_EQ(admission.Waiting(), 3U);

    held[0].Release();
    held[0].Release(); // once only
    EXPECT_EQ(admission.Waiting(), 2U);
    std::optional<AdmissionTicket> again = admission.Admit("192.0.2.1", limits);
    ASSERT_TRUE(again);
    // No TestClock runs in this test, so real time passes between Admit and the check; 14 seconds
    // leave one second of slack below the 15 of the deadline.
    EXPECT_GE(again->Deadline(), SteadyNow() + 14s);
    // The vector still holds the released first ticket beside two live ones, and with the one in
    // `again` that makes three places given back, not four.
    held.clear();
    again.reset();
    EXPECT_EQ(admission.Waiting(), 0U) << "a ticket that ends frees its place";
    EXPECT_TRUE(admission.Admit("192.0.2.3", limits));
}

TEST(CallerAdmission, TellsOnceAMinuteHowManyCallersItTurnedAwayAndWhoHoldsThePlaces) {
    TestClock clock{DateTime::From({2026, 3, 1})};
    const AdmissionLimits limits{.places = 3, .perAddress = 2, .deadline = 15s};
    CallerAdmission admission;
    EXPECT_FALSE(admission.DueForReport()) << "nobody turned away";
    std::vector<AdmissionTicket> held;
    for (const char* address : {"192.0.2.1", "192.0.2.2", "192.0.2.2"})
        held.push_back(*admission.Admit(address, limits));
    // These tickets carry no eviction handler, so none can be sent away for the newcomer, although
    // its address holds no place.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(admission.Admit("192.0.2.9", limits));
    const std::optional<TurnedAway> first = admission.DueForReport();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->callers, 5U);
    EXPECT_EQ(first->waiting, 3U);
    EXPECT_EQ(first->busiestAddress, "192.0.2.2");
    EXPECT_FALSE(admission.Admit("192.0.2.9", limits));
    EXPECT_FALSE(admission.DueForReport()) << "not again within the minute";
    clock.Advance(CallerAdmission::kReportInterval);
    const std::optional<TurnedAway> next = admission.DueForReport();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->callers, 1U) << "those since the last report";
    clock.Advance(CallerAdmission::kReportInterval);
    EXPECT_FALSE(admission.DueForReport()) << "nobody turned away since";
}

TEST(CallerAdmission, WhenAllPlacesAreTakenAnAddressWithFewerTakesTheLongestWaitingOfTheBusiest) {
    TestClock clock{DateTime::From({2026, 3, 1})};
    const AdmissionLimits limits{.places = 4, .perAddress = 3, .deadline = 15s};
    CallerAdmission admission;
    std::vector<std::string> sentAway;
    std::vector<AdmissionTicket> held;
    const auto admit = [&](const std::string& address, const std::string& name, bool evictable = true) {
        std::optional<AdmissionTicket> ticket = admission.Admit(address, limits);
        if (!ticket)
            return false;
        if (evictable)
            ticket->OnEvicted([&sentAway, name] { sentAway.push_back(name); });
        held.push_back(std::move(*ticket));
        return true;
    };
    for (const char* name : {"a1", "a2", "a3"})
        ASSERT_TRUE(admit("192.0.2.1", name));
    ASSERT_TRUE(admit("192.0.2.2", "b1"));
    struct Step {
        const char* address;
        const char* name;
        bool admitted;
        // Names sent away since the start of the test, not just in this step.
        std::vector<std::string> sentAway;
    };
    // Four places start as a1, a2, a3, b1. c1 puts out a1, leaving a2, a3, b1, c1; a4 is refused
    // because its own address is the busiest with two. b2 puts out a2, then d1 puts out b1, as b1
    // and b2 now outnumber the rest. With a3, b2, c1, d1 left at one place per address, e1 puts
    // out a3, the longest waiting.
    for (const Step& step : std::vector<Step>{
             {"192.0.2.3", "c1", true, {"a1"}},                    // the busiest address's oldest
             {"192.0.2.1", "a4", false, {"a1"}},                   // the busiest cannot win a place back
             {"192.0.2.2", "b2", true, {"a1", "a2"}},              // one with fewer can
             {"192.0.2.4", "d1", true, {"a1", "a2", "b1"}},        // now the busiest is the other
             {"192.0.2.5", "e1", true, {"a1", "a2", "b1", "a3"}},  // all alike: the longest waiting
             {"192.0.2.1", "a5", false, {"a1", "a2", "b1", "a3"}}, // one that was sent away takes no place
         }) {
        EXPECT_EQ(admit(step.address, step.name), step.admitted) << step.name;
        EXPECT_EQ(sentAway, step.sentAway) << step.name;
    }
    clock.Advance(5min);
    EXPECT_TRUE(admit("192.0.2.1", "a6")) << "after some minutes it may again";
    held[0].Release(); // a ticket whose place was taken frees nothing twice
    // a6 took the place of one of the four. Their 15 second deadlines passed during the five
    // minutes, yet the count is still 4, so a passed deadline alone frees no place.
    EXPECT_EQ(admission.Waiting(), 4U);
    held.clear();
    EXPECT_EQ(admission.Waiting(), 0U);
    for (const char* name : {"f1", "f2", "f3"})
        EXPECT_TRUE(admit("192.0.2.6", name, false));
    EXPECT_TRUE(admit("192.0.2.7", "g1", false));
    EXPECT_FALSE(admit("192.0.2.8", "h1")) << "only places that can be sent away are taken";
}

TEST(CallerAdmission, ACallerWhoseFirstCommandHasComeKeepsItsPlaceAndTheNextInLineIsSentAway) {
    const AdmissionLimits limits{.places = 3, .perAddress = 3, .deadline = 15s};
    CallerAdmission admission;
    std::vector<std::string> asked;
    std::vector<std::string> sentAway;
    std::vector<AdmissionTicket> held;
    // A caller "arrived" has sent its request, which no thread has read yet.
    const auto admit = [&](const std::string& address, const std::string& name, bool arrived) {
        std::optional<AdmissionTicket> ticket = admission.Admit(address, limits);
        if (!ticket)
            return false;
        // The handler's answer decides: true gives the place up, false keeps it, and the next in
        // line is asked.
        ticket->OnEvictedUnlessArrived([&asked, &sentAway, name, arrived] {
            asked.push_back(name);
            if (!arrived)
                sentAway.push_back(name);
            return !arrived;
        });
        held.push_back(std::move(*ticket));
        return true;
    };
    ASSERT_TRUE(admit("192.0.2.1", "a1", true));
    ASSERT_TRUE(admit("192.0.2.1", "a2", false));
    ASSERT_TRUE(admit("192.0.2.2", "b1", true));
    struct Step {
        const char* address;
        const char* name;
        bool arrived;
        std::vector<std::string> asked;
        std::vector<std::string> sentAway;
    };
    // Three places start as a1, a2, b1. For c1, a1 is asked and stays, so a2 goes. For d1, a1 is
    // passed over, b1 is asked and stays, and c1 goes. For e1 just d1 is left to ask, and it goes.
    for (const Step& step : std::vector<Step>{
             {"192.0.2.3", "c1", false, {"a1", "a2"}, {"a2"}},                   // the busiest's oldest has spoken
             {"192.0.2.4", "d1", false, {"a1", "a2", "b1", "c1"}, {"a2", "c1"}}, // a1 is not asked again
             {"192.0.2.5", "e1", true, {"a1", "a2", "b1", "c1", "d1"}, {"a2", "c1", "d1"}},
         }) {
        EXPECT_TRUE(admit(step.address, step.name, step.arrived)) << step.name;
        EXPECT_EQ(asked, step.asked) << step.name;
        EXPECT_EQ(sentAway, step.sentAway) << step.name;
    }
    EXPECT_FALSE(admit("192.0.2.6", "f1", false)) << "every place is held by a caller whose request has come";
    EXPECT_EQ(asked.back(), "e1");
    EXPECT_FALSE(admit("192.0.2.7", "g1", false));
    EXPECT_EQ(asked.size(), 6U) << "none of them is asked again";
    EXPECT_EQ(admission.Waiting(), 3U);
    held.clear();
    EXPECT_TRUE(admit("192.0.2.6", "f1", false)) << "once they give their places up";
}

TEST(CallerAdmission, CallersBeingServedLeaveTheRestOfTheirListenersConnectionsAsPlaces) {
    const ListenerBounds bounds{.waiting = {.places = 4, .perAddress = 2, .deadline = 15s}, .connections = 6};
    CallerAdmission admission;
    std::vector<AdmissionTicket> held;
    for (const char* address : {"192.0.2.1", "192.0.2.2", "192.0.2.3"})
        held.push_back(*admission.Admit(address, bounds.waiting));
    struct Case {
        std::size_t connections; ///< the three waiting ones included
        std::optional<std::size_t> places;
    };
    // Three of the connections are waiting, so the rest are being served and come off the six: at
    // 6 connections 3 are served, which leaves 6 - 3 = 3 places, and at 8 it is 6 - 5 = 1. With
    // fewer served the limit of 4 places holds, as at 3, where 6 would be free. At 9 nothing is
    // left, and there are no limits to admit by.
    for (const Case& test : std::vector<Case>{{3, 4}, {4, 4}, {5, 4}, {6, 3}, {8, 1}, {9, std::nullopt}}) {
        const std::optional<AdmissionLimits> limits = WaitingLimits(bounds, test.connections, admission);
        EXPECT_EQ(limits ? std::optional(limits->places) : std::nullopt, test.places) << test.connections;
    }
}

TEST(CallerAdmission, ATicketOutlivesItsListener) {
    std::optional<AdmissionTicket> ticket;
    {
        CallerAdmission admission;
        ticket = admission.Admit("192.0.2.1", AdmissionLimitsFor(32));
    }
    // The admission is gone by now; the test passes if giving the place back does not reach into
    // it.
    ticket.reset();
}

TEST(ListenerBounds, AListenerTakesAnEighthOfTheDescriptorsAndItsWaitingCallersNoMore) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct Case {
        rlim_t soft;
        int descriptorsEach;
        std::size_t connections;
        std::size_t places;
    };
    // 1024 / 8 = 128 descriptors, which at 4 each make 32 connections and at 2 each 64. 20000 / 8
    // / 4 = 625 connections, but waiting places stop at 64. 64 / 8 / 4 would be 2, and the lower
    // bound of 16 applies.
    for (const Case& test :
         std::vector<Case>{{1024, 4, 32, 32}, {1024, 2, 64, 64}, {20000, 4, 625, 64}, {64, 4, 16, 16}}) {
        rlimit limit = saved;
        // A soft limit above the hard one would make setrlimit fail, so it is capped here and such
        // a case is skipped below.
        limit.rlim_cur = std::min(test.soft, saved.rlim_max);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        if (limit.rlim_cur != test.soft)
            continue; // the hard limit is lower here
        const ListenerBounds bounds = BoundsFor(test.descriptorsEach);
        EXPECT_EQ(bounds.connections, test.connections) << test.soft;
        EXPECT_EQ(bounds.waiting.places, test.places) << test.soft;
        EXPECT_EQ(bounds.waiting.perAddress, 8U);
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

TEST(ListenerBackoff, WaitsTwiceAsLongAfterEachFailureUpToAMinuteAndForgetsAfterQuietMinutes) {
    TestClock clock{DateTime::From({2026, 3, 1})};
    ListenerBackoff backoff;
    std::vector<Milliseconds> waits;
    for (int i = 0; i < 9; ++i) {
        waits.push_back(backoff.Failed());
        // The next failure comes just as the wait ends, so no quiet time builds up and the
        // doubling goes on: 32 s would become 64 and is cut to 60.
        clock.Advance(waits.back());
    }
    EXPECT_EQ(waits, (std::vector<Milliseconds>{1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
    clock.Advance(ListenerBackoff::kForget);
    EXPECT_EQ(backoff.Failed(), 1s) << "a listener that ran for a while is back at once";
}

TEST(FailureTally, TellsTheFirstFailureAtOnceAndTheNextOnesOnceAMinuteWithTheirCount) {
    TestClock clock{DateTime::From({2026, 3, 1})};
    FailureTally tally;
    EXPECT_EQ(tally.Count(), 1U);
    for (int i = 0; i < 3000; ++i)
        EXPECT_FALSE(tally.Count());
    clock.Advance(FailureTally::kInterval);
    EXPECT_EQ(tally.Count(), 3001U) << "those kept back, and this one";
    clock.Advance(FailureTally::kInterval);
    EXPECT_EQ(tally.Count(), 1U);
}

} // namespace
} // namespace qx5
