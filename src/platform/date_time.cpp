/*
 * Converts between calendar fields, serial day numbers and system clock moments, all by way of one
 * signed count of milliseconds since 1899-12-30. The standard calendar types do the date
 * arithmetic, and only `FromSystem` and `ToSystem` ask the C library for the local time zone.
 * Moments before day 0 are negative, so days are split off with `floor`, which keeps the time of
 * day from 0 up to 24 hours.
 */
#include "platform/date_time.h"

#include "platform/error.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <ostream>

#if defined(__SANITIZE_THREAD__)
// mktime() re-reads the time zone under a lock of the C library's own, which ThreadSanitizer does not see; and the
// distribution's Qt is not built for ThreadSanitizer, so the atomics of its thread pool and shared data look like
// races.
extern "C" const char* __tsan_default_suppressions() {
    return "race:tzset_internal\n"
           "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Widgets.so\n";
}
#endif

namespace qx5 {
namespace {

using namespace std::chrono;

constexpr sys_days kDayZero = year{1899} / 12 / 30;
constexpr double kMillisecondsPerDay = 86'400'000;
// Both limits are themselves excluded: they are the last day of year 0 and the first of year
// 10000.
constexpr double kSerialBeforeYear1 = -693'594;
constexpr double kSerialAfterYear9999 = 2'958'466;

bool Within(int value, int low, int high) {
    return value >= low && value <= high;
}

// `SystemTime` commonly counts nanoseconds in 64 bits, which end in 1677 and 2262. Clamping while
// still in milliseconds keeps the conversion from overflowing.
SystemTime Clamped(sys_time<Milliseconds> time) {
    constexpr sys_time<Milliseconds> kFirst = sys_days{year{1678} / 1 / 1};
    constexpr sys_time<Milliseconds> kLast = sys_days{year{2262} / 1 / 1};
    return std::clamp(time, kFirst, kLast);
}

} // namespace

std::optional<DateTime> DateTime::TryFrom(const DateTimeParts& p) {
    // Checked as `int` first, because the calendar types store narrower numbers and a month of 257
    // could turn into a valid one.
    if (!Within(p.year, 1, 9999) || !Within(p.month, 1, 12) || !Within(p.day, 1, 31) || !Within(p.hour, 0, 23) ||
        !Within(p.minute, 0, 59) || !Within(p.second, 0, 59) || !Within(p.millisecond, 0, 999))
        return std::nullopt;
    const year_month_day date = year{p.year} / p.month / p.day;
    // Catches days that the month lacks, such as 31 April or 29 February 2023.
    if (!date.ok())
        return std::nullopt;
    return DateTime(sys_days{date} - kDayZero + hours{p.hour} + minutes{p.minute} + seconds{p.second} +
                    milliseconds{p.millisecond});
}

DateTime DateTime::From(const DateTimeParts& p) {
    if (const auto time = TryFrom(p))
        return *time;
    throw EConvertError(Format(TrCommon("%04d-%02d-%02d %02d:%02d:%02d is not a valid date and time"), p.year, p.month,
                               p.day, p.hour, p.minute, p.second));
}

// Before day 0 only the whole part of a serial number counts backwards: -1.25 is 1899-12-29 06:00.
DateTime DateTime::FromSerial(double serial) {
    // Written as a negation so that NaN, for which every comparison is false, gives day 0 too.
    if (!(serial > kSerialBeforeYear1 && serial < kSerialAfterYear9999))
        return {};
    const double whole = std::trunc(serial);
    // Rounds, since a double seldom holds a time exactly and cutting off could lose a millisecond.
    // Both -0.25 and 0.25 give 06:00 on day 0.
    return DateTime(days{std::llround(whole)} +
                    Milliseconds{std::llround(std::abs(serial - whole) * kMillisecondsPerDay)});
}

double DateTime::ToSerial() const {
    const auto whole = static_cast<double>(floor<days>(sinceDayZero_).count());
    const double fraction = static_cast<double>(TimeOfDay().count()) / kMillisecondsPerDay;
    // Mirrors `FromSerial`: 1899-12-29 06:00 is -64,800,000 ms, so `whole` is -1 and `fraction`
    // 0.25, which makes -1.25 and not -0.75.
    return whole < 0 ? whole - fraction : whole + fraction;
}

DateTime DateTime::FromSystem(SystemTime time) {
    const std::time_t stamp = floor<seconds>(time).time_since_epoch().count();
    std::tm local{};
    localtime_r(&stamp, &local);
    // The offset is the one in force at `time`, daylight saving included: two hours east adds 7200
    // seconds. Milliseconds come through from the UTC reading.
    return FromSystemUtc(time) + seconds{local.tm_gmtoff};
}

DateTime DateTime::FromSystemUtc(SystemTime time) {
    return DateTime(floor<Milliseconds>(time) - kDayZero);
}

SystemTime DateTime::ToSystem() const {
    const DateTimeParts p = Parts();
    // `tm` counts months from 0 and years from 1900; -1 lets `mktime` find out whether daylight
    // saving applies. It knows only whole seconds, so the milliseconds are added after it.
    std::tm local{.tm_sec = p.second,
                  .tm_min = p.minute,
                  .tm_hour = p.hour,
                  .tm_mday = p.day,
                  .tm_mon = p.month - 1,
                  .tm_year = p.year - 1900,
                  .tm_isdst = -1};
    return Clamped(sys_seconds{seconds{std::mktime(&local)}} + Milliseconds{p.millisecond});
}

SystemTime DateTime::ToSystemUtc() const {
    return Clamped(kDayZero + sinceDayZero_);
}

DateTimeParts DateTime::Parts() const {
    const year_month_day date{Day()};
    // Below 86,400,000, so it fits an `int`. 45,296,789 splits into 12:34:56.789.
    const auto ms = static_cast<int>(TimeOfDay().count());
    return {.year = static_cast<int>(date.year()),
            .month = static_cast<int>(static_cast<unsigned>(date.month())),
            .day = static_cast<int>(static_cast<unsigned>(date.day())),
            .hour = ms / 3'600'000,
            .minute = ms / 60'000 % 60,
            .second = ms / 1000 % 60,
            .millisecond = ms % 1000};
}

int DateTime::IsoWeekday() const {
    return static_cast<int>(weekday{Day()}.iso_encoding());
}

int DateTime::DayOfYear() const {
    // The difference is 0 on the first of January, hence the 1: the first of February gives 32.
    return static_cast<int>((Day() - sys_days{year_month_day{Day()}.year() / 1 / 1}).count()) + 1;
}

DateTime DateTime::PlusMonths(int count) const {
    // Changes only year and month, so 31 January 2024 plus 1 is first 31 February, then the 29th.
    // The old day is not remembered: another month on gives 29 March.
    year_month_day date = year_month_day{Day()} + months{count};
    if (!date.ok())
        date = date.year() / date.month() / last;
    return DateTime(sys_days{date} - kDayZero + TimeOfDay());
}

sys_days DateTime::Day() const {
    // One millisecond before day 0 belongs to 1899-12-29; plain truncation would put it on day 0.
    return kDayZero + floor<days>(sinceDayZero_);
}

std::ostream& operator<<(std::ostream& out, DateTime time) {
    const DateTimeParts p = time.Parts();
    return out << Format("%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour, p.minute, p.second,
                         p.millisecond);
}

} // namespace qx5
