/*
 * Dates are converted to and from text by way of pictures, which `RunsOf` cuts into runs of one
 * letter, each tied to a member of `DateTimeParts`. Writing overwrites those runs in a copy of the
 * picture. Fixed-layout reading takes numbers from the same positions, while typed input is split
 * at separators and uses the runs only for their order. Both ways of reading leave the final check
 * of the parts to `DateTime::TryFrom`. The week functions at the end work by date arithmetic
 * alone.
 */
#include "foundation/dates.h"

#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using std::chrono::days;

/// A run of one letter in a picture, and the number that it stands for.
struct Run {
    std::size_t position;
    std::size_t length;
    int DateTimeParts::*field;

    // One or two D are the day of the month. Both kinds share the `day` member, so the length has
    // to tell them apart.
    bool IsDayOfYear() const { return field == &DateTimeParts::day && length >= 3; }
    bool IsTime() const {
        return field == &DateTimeParts::hour || field == &DateTimeParts::minute || field == &DateTimeParts::second;
    }
};

// Case matters: M is the month and m the minute. Null marks a letter or separator that stands for
// itself.
int DateTimeParts::*FieldOf(char letter) {
    switch (letter) {
    case 'Y': return &DateTimeParts::year;
    case 'M': return &DateTimeParts::month;
    case 'D': return &DateTimeParts::day;
    case 'h': return &DateTimeParts::hour;
    case 'm':
    case 'n': return &DateTimeParts::minute;
    case 's': return &DateTimeParts::second;
    default: return nullptr;
    }
}

std::vector<Run> RunsOf(std::string_view picture) {
    std::vector<Run> runs;
    for (std::size_t start = 0; start < picture.size();) {
        // The search gives `npos` for the last run, hence the limit. "YYYY-MM" yields a year run
        // at 0 of length 4 and a month run at 5 of length 2.
        const std::size_t end = std::min(picture.find_first_not_of(picture[start], start), picture.size());
        if (const auto field = FieldOf(picture[start]))
            runs.push_back({start, end - start, field});
        start = end;
    }
    return runs;
}

int FullYear(int year) {
    // 49 becomes 2049, 50 becomes 1950, and 100 or more stays as it is.
    return year < 50 ? year + 2000 : year < 100 ? year + 1900 : year;
}

std::optional<int> Digits(std::string_view text) {
    // Numbers padded with blanks instead of zeros are accepted, such as " 5".
    text = raw_text::TrimLeft(text);
    return IsValidIntStr(text) ? TryStrToInt(text) : std::nullopt;
}

std::optional<DateTime> ReadRuns(const std::vector<Run>& runs, std::string_view text) {
    DateTimeParts parts{.year = 1900, .month = 1, .day = 1};
    std::optional<int> dayOfYear;
    for (const Run& run : runs) {
        // A run that reaches beyond the text fails here, before `substr` could be given a position
        // outside it.
        const auto number =
            run.position + run.length <= text.size() ? Digits(text.substr(run.position, run.length)) : std::nullopt;
        if (!number)
            return std::nullopt;
        if (run.IsDayOfYear())
            dayOfYear = number;
        else
            parts.*run.field = run.field == &DateTimeParts::year && run.length <= 2 ? FullYear(*number) : *number;
    }
    if (!dayOfYear)
        return DateTime::TryFrom(parts);
    // The day of the year is counted from January, even if the picture also has a month.
    parts.month = 1;
    const auto newYear = DateTime::TryFrom(parts);
    if (!newYear || *dayOfYear > 366)
        return std::nullopt;
    const DateTime time = *newYear + days(*dayOfYear - 1);
    // Day 366 of 2023 would land on 2024-01-01 and day 0 in the year before, so a change of year
    // means that the day does not exist. Day 60 of 2024 gives February 29.
    return time.Parts().year == parts.year ? std::optional(time) : std::nullopt;
}

/// Stores two or three separated numbers in `fields`.
bool ReadFields(std::string_view text, char separator, const std::vector<Run>& fields, DateTimeParts& parts) {
    const auto numbers = SplitStrings(text, separator);
    // Numbers may be missing at the end only: "14:30" fills hour and minute and leaves the seconds
    // in `parts` as they were.
    if (numbers.size() < 2 || numbers.size() > fields.size())
        return false;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto number = Digits(numbers[i]);
        if (!number)
            return false;
        // What counts is the typed length, not the length of the run: "24" becomes 2024 even where
        // the format has YYYY.
        const bool shortYear = fields[i].field == &DateTimeParts::year && numbers[i].size() <= 2;
        parts.*fields[i].field = shortYear ? FullYear(*number) : *number;
    }
    return true;
}

} // namespace

std::string DateTimeToStrFmt(std::string_view picture, DateTime time) {
    const DateTimeParts parts = time.Parts();
    std::string text(picture);
    for (const Run& run : RunsOf(picture)) {
        int number = run.IsDayOfYear() ? time.DayOfYear() : std::abs(parts.*run.field);
        // Digits are filled in from the right, and higher ones that find no room are dropped: 2024
        // in a YY run gives "24", and day 60 in DDD gives "060".
        for (std::size_t i = run.length; i-- > 0; number /= 10)
            text[run.position + i] = static_cast<char>('0' + number % 10);
    }
    return text;
}

std::optional<DateTime> StrToDateTimeFmt(std::string_view picture, AsciiView text) {
    // Trailing blanks do not count towards the length, but text longer than the picture is
    // accepted and its rest ignored.
    if (raw_text::TrimRight(text).size() < picture.size())
        return std::nullopt;
    return ReadRuns(RunsOf(picture), text);
}

DateTime StrToDateTimeFmtLenient(std::string_view picture, AsciiView text) {
    std::vector<Run> runs = RunsOf(picture);
    if (const auto time = ReadRuns(runs, text))
        return *time;
    // For "2024-05-06" and a picture with a time behind the date, the time runs lie beyond the
    // text and the first attempt fails. Without them the date is read, at midnight.
    std::erase_if(runs, std::mem_fn(&Run::IsTime));
    return ReadRuns(runs, text).value_or(DateTime());
}

std::string DateToStr(DateTime time, const FormatSettings& formats) {
    return DateTimeToStrFmt(formats.shortDateFormat, time);
}

std::string TimeToStr(DateTime time, const FormatSettings& formats) {
    return DateTimeToStrFmt(formats.longTimeFormat, time);
}

std::string DateTimeToStr(DateTime time, const FormatSettings& formats) {
    return DateToStr(time, formats) + (time == time.Date() ? "" : " " + TimeToStr(time, formats));
}

std::optional<DateTime> TryStrToDateTime(AsciiView text, const FormatSettings& formats) {
    std::vector<std::string> words = SplitStrings(std::string_view(text), ' ');
    // Several blanks in a row leave empty words, which must not count as a date or time.
    std::erase(words, "");
    if (words.empty())
        return std::nullopt;
    DateTimeParts parts;
    if (words.back().find(formats.timeSeparator) != std::string::npos) {
        if (!ReadFields(words.back(), formats.timeSeparator, RunsOf(formats.longTimeFormat), parts))
            return std::nullopt;
        words.pop_back();
    }
    if (!words.empty()) {
        // Set before the fields are read, so that a typed year replaces it and "24.12" in a
        // day-first format means this year.
        parts.year = Now().Parts().year;
        if (words.size() > 1 ||
            !ReadFields(words.front(), formats.dateSeparator, RunsOf(formats.shortDateFormat), parts))
            return std::nullopt;
    }
    return DateTime::TryFrom(parts);
}

DateTime StrToDateTime(AsciiView text, const FormatSettings& formats) {
    if (const auto time = TryStrToDateTime(text, formats))
        return *time;
    throw EConvertError(Format(Tr("'%s' is not a valid date and time"), ToAnsi(text)));
}

WeekYear DateToWeekYear(DateTime date) {
    // The Thursday decides which year a week belongs to. For Friday 2021-01-01 it is 2020-12-31,
    // day 366, so the result is week 365 / 7 + 1 = 53 of 2020.
    const DateTime thursday = date + days(4 - date.IsoWeekday());
    return {(thursday.DayOfYear() - 1) / 7 + 1, thursday.Parts().year};
}

DateTime WeekYearToFirstDayOfWeek(int week, int year) {
    // January 4 is in week 1 of every ISO year. For week 53 of 2020 it is a Saturday, whose Monday
    // is 2019-12-30, and 52 weeks later comes 2020-12-28. The week number itself is not checked.
    const DateTime inFirstWeek = DateTime::From({.year = FullYear(year), .month = 1, .day = 4});
    return inFirstWeek + days(1 - inFirstWeek.IsoWeekday()) + std::chrono::weeks(week) - days(7);
}

const char* GetMonthName_EN(int month) {
    static constexpr const char* kNames[] = {
        TrCommonNoop("January"),   TrCommonNoop("February"), TrCommonNoop("March"),    TrCommonNoop("April"),
        TrCommonNoop("May"),       TrCommonNoop("June"),     TrCommonNoop("July"),     TrCommonNoop("August"),
        TrCommonNoop("September"), TrCommonNoop("October"),  TrCommonNoop("November"), TrCommonNoop("December")};
    return month >= 1 && month <= 12 ? kNames[month - 1] : nullptr;
}

std::string GetMonthName(int month) {
    const char* name = GetMonthName_EN(month);
    return name ? TrCommon(name) : std::string();
}

} // namespace qx5
