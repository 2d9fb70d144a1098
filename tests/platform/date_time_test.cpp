/*
 * Checks conversion of serial day numbers, calendar arithmetic, and a test clock whose wall time
 * and steady time can move apart.
 */
#include "platform/clock.h"
#include "platform/date_time.h"

#include <gtest/gtest.h>

namespace qx5 {
namespace {

using namespace std::chrono_literals;

TEST(DateTime, SerialNumbersCountFromDayZero) {
    // The fraction counts forward from the start of its day, below zero too: -1.25 is day -1, 29
    // December, plus a quarter of a day, 6:00.
    const std::pair<double, DateTimeParts> cases[] = {
        {0, {1899, 12, 30}}, {2.75, {1900, 1, 1, 18}}, {-1.25, {1899, 12, 29, 6}}, {35065, {1996, 1, 1}}};
    for (const auto& [serial, parts] : cases) {
        EXPECT_EQ(DateTime::FromSerial(serial), DateTime::From(parts));
        EXPECT_DOUBLE_EQ(DateTime::From(parts).ToSerial(), serial);
    }
    EXPECT_TRUE(DateTime::FromSerial(1e300).IsZero());
}

TEST(DateTime, KnowsTheCalendar) {
    EXPECT_FALSE(DateTime::TryFrom({2023, 2, 29}));
    EXPECT_FALSE(DateTime::TryFrom({2024, 1, 1, 24}));
    const DateTime time = DateTime::From({2024, 1, 31, 9, 30});
    // There is no 31 February, so the day falls back to the month's last.
    EXPECT_EQ(time.PlusMonths(1), DateTime::From({2024, 2, 29, 9, 30}));
    EXPECT_EQ(time.IsoWeekday(), 3);
    EXPECT_EQ(time.PlusMonths(11).DayOfYear(), 366);
}

TEST(Clock, SettingTheWallClockLeavesSteadyTimeAlone) {
    const DateTime start = DateTime::From({2025, 6, 1, 12});
    TestClock clock(start);
    const SteadyTime steady = SteadyNow();
    clock.Advance(90s);
    EXPECT_EQ(Now(), start + 90s);
    clock.Set(start - 1h);
    EXPECT_EQ(Now(), start - 1h);
    // Advance moves both clocks, Set the wall clock alone.
    EXPECT_EQ(SteadyNow() - steady, 90s);
}

} // namespace
} // namespace qx5
