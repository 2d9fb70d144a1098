#include "channels/caller_admission.h"

#include <gtest/gtest.h>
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
    EXPECT_GE(again->Deadline(), SteadyNow() + 14s);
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

TEST(CallerAdmission, ATicketOutlivesItsListener) {
    std::optional<AdmissionTicket> ticket;
    {
        CallerAdmission admission;
        ticket = admission.Admit("192.0.2.1", AdmissionLimitsFor(32));
    }
    ticket.reset();
}

} // namespace
} // namespace qx5
