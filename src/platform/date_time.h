#pragma once

#include <chrono>
#include <compare>
#include <iosfwd>
#include <optional>

namespace qx5 {

using Milliseconds = std::chrono::milliseconds;

/// A moment independent of time zones: file times, certificate validity.
using SystemTime = std::chrono::system_clock::time_point;

/// A date and time of day, as a calendar and a wall clock show them.
struct DateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

/// A local date and time, to the millisecond. The default, 1899-12-30 00:00, is day 0 of the serial numbers that
/// files and scripts hold, and stands for "no date" there.
class DateTime {
public:
    constexpr DateTime() = default;

    /// None when there is no such date (years 1 to 9999) or time of day.
    static std::optional<DateTime> TryFrom(const DateTimeParts& parts);
    /// Throws `EConvertError` when there is no such date or time of day.
    static DateTime From(const DateTimeParts& parts);
    /// From days since day 0, the fraction being the time of day. A value outside the calendar gives day 0.
    static DateTime FromSerial(double days);
    /// What the local wall clock shows at `time`.
    static DateTime FromSystem(SystemTime time);
    /// What a clock in UTC shows at `time`.
    static DateTime FromSystemUtc(SystemTime time);

    DateTimeParts Parts() const;
    double ToSerial() const;
    /// The moment at which the local wall clock shows this. `SystemTime` ends at the years 1678 and 2261.
    SystemTime ToSystem() const;
    /// The moment at which a clock in UTC shows this.
    SystemTime ToSystemUtc() const;

    bool IsZero() const { return sinceDayZero_.count() == 0; }
    /// Midnight of the same day.
    DateTime Date() const { return DateTime(std::chrono::floor<std::chrono::days>(sinceDayZero_)); }
    Milliseconds TimeOfDay() const { return *this - Date(); }
    /// 1 for Monday to 7 for Sunday.
    int IsoWeekday() const;
    /// 1 for the first of January.
    int DayOfYear() const;
    /// The same day and time `months` later; a day that the month lacks becomes its last.
    DateTime PlusMonths(int months) const;

    auto operator<=>(const DateTime&) const = default;
    DateTime operator+(Milliseconds span) const { return DateTime(sinceDayZero_ + span); }
    DateTime operator-(Milliseconds span) const { return DateTime(sinceDayZero_ - span); }
    Milliseconds operator-(DateTime other) const { return sinceDayZero_ - other.sinceDayZero_; }
    DateTime& operator+=(Milliseconds span) { return *this = *this + span; }

private:
    explicit constexpr DateTime(Milliseconds sinceDayZero) : sinceDayZero_(sinceDayZero) {}
    std::chrono::sys_days Day() const;

    Milliseconds sinceDayZero_{0};
};

/// Writes "YYYY-MM-DD hh:mm:ss.zzz".
std::ostream& operator<<(std::ostream& out, DateTime time);

} // namespace qx5
