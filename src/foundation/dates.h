#pragma once

#include "foundation/numbers.h"
#include "platform/date_time.h"

#include <optional>
#include <string>
#include <string_view>

namespace qx5 {

/// Fills a picture such as "YYYY-MM-DD hh:mm:ss": each run of Y, M, D, h, m (or n) and s takes the last digits of
/// its number, with leading zeros. Three or more D are the day of the year. Other characters are copied.
std::string DateTimeToStrFmt(std::string_view picture, DateTime time);

/// Reads each number from where its run stands in the picture; the other characters are not compared. Two-digit
/// years are 1950 to 2049, and missing parts are those of 1900-01-01 00:00:00.
std::optional<DateTime> StrToDateTimeFmt(std::string_view picture, AsciiView text);

/// For callers that go on after an error: the date alone when only the time is faulty, else zero.
DateTime StrToDateTimeFmtLenient(std::string_view picture, AsciiView text);

/// In the operator's formats. `DateTimeToStr` leaves out a time of exactly midnight.
std::string DateToStr(DateTime time, const FormatSettings& formats = Formats());
std::string TimeToStr(DateTime time, const FormatSettings& formats = Formats());
std::string DateTimeToStr(DateTime time, const FormatSettings& formats = Formats());

/// Reads what an operator types: a date, a time (on day 0) or both. Leading zeros, the year and seconds may be missing.
std::optional<DateTime> TryStrToDateTime(AsciiView text, const FormatSettings& formats = Formats());
/// Throws `EConvertError`.
DateTime StrToDateTime(AsciiView text, const FormatSettings& formats = Formats());

/// A week of ISO 8601, and the year that it belongs to.
struct WeekYear {
    int week;
    int year;

    bool operator==(const WeekYear&) const = default;
};

WeekYear DateToWeekYear(DateTime date);

/// The English name of a month 1 to 12, untranslated; null for any other number.
const char* GetMonthName_EN(int month);
/// The name of a month 1 to 12 in the user's language (text domain "common").
std::string GetMonthName(int month);
/// The Monday of a week. Two-digit years are 1950 to 2049. Throws `EConvertError` for an impossible year.
DateTime WeekYearToFirstDayOfWeek(int week, int year);

} // namespace qx5
