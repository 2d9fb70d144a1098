#include "script/lib/sections.h"

#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace qx5::script {
namespace {

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

/// What a run of `length` times the same lower-case letter stands for; none if it is no format letter.
std::optional<std::string> DatePart(char letter, std::size_t length, DateTime time) {
    const DateTimeParts parts = time.Parts();
    const auto number = [&](int value) { return Format(length > 1 ? "%02d" : "%d", value); };
    const auto name = [&](std::string text) { return length == 3 ? text.substr(0, 3) : text; };
    switch (letter) {
    case 'y': return length > 2 ? Format("%04d", parts.year) : Format("%02d", parts.year % 100);
    case 'm': return length > 2 ? name(kMonthNames[parts.month - 1]) : number(parts.month);
    case 'd': return length > 2 ? name(kDayNames[time.IsoWeekday() - 1]) : number(parts.day);
    case 'h': return number(parts.hour);
    case 'n': return number(parts.minute);
    case 's': return number(parts.second);
    case 'z': return Format(length > 1 ? "%03d" : "%d", parts.millisecond);
    case 'c': return DateTimeToStr(time);
    case 't': return TimeToStr(time);
    case '/': return std::string(length, Formats().dateSeparator);
    case ':': return std::string(length, Formats().timeSeparator);
    default: return std::nullopt;
    }
}

AnsiString FormatDateTime(AnsiView picture, DateTime time) {
    const AnsiString letters = LowerCase(picture);
    AnsiString text;
    char previous = 0;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = letters[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = std::min(picture.find(c, i + 1), picture.size());
            text += picture.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const std::size_t length = std::min(letters.find_first_not_of(c, i), letters.size()) - i;
        const char letter = c == 'm' && previous == 'h' && length <= 2 ? 'n' : c; // minutes, after hours
        const std::optional<std::string> part = DatePart(letter, length, time);
        text += part ? AsAnsi(*part) : picture.substr(i, length);
        previous = part && c >= 'a' ? c : previous;
        i += length;
    }
    return text;
}

DateTimeParts TimeParts(int hour, int minute, int second, int millisecond) {
    return {.hour = hour, .minute = minute, .second = second, .millisecond = millisecond};
}

bool Store(const DateTimeParts& parts, Value& target) {
    const std::optional<DateTime> time = DateTime::TryFrom(parts);
    if (time)
        target.SetReal(time->ToSerial());
    return time.has_value();
}

DateTime IncMonth(DateTime time, int months) {
    const std::int64_t month = time.Parts().year * std::int64_t{12} + time.Parts().month - 1 + months;
    if (month < 12 || month >= 10000 * 12)
        throw EConvertError("The date is outside the calendar");
    return time.PlusMonths(months);
}

void AddParts(Library& library) {
    library.Add("function EncodeDate(Year, Month, Day: Word): TDateTime", [](int year, int month, int day) {
        return DateTime::From({year, month, day});
    });
    library.Add("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime",
                [](int h, int m, int s, int ms) { return DateTime::From(TimeParts(h, m, s, ms)); });
    library.Add("function TryEncodeDate(Year, Month, Day: Word; var Date: TDateTime): Boolean",
                [](int year, int month, int day, Value& date) {
                    return Store({year, month, day}, date);
                });
    library.Add("function TryEncodeTime(Hour, Min, Sec, MSec: Word; var Time: TDateTime): Boolean",
                [](int h, int m, int s, int ms, Value& time) { return Store(TimeParts(h, m, s, ms), time); });
    library.Add("procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)",
                [](DateTime date, Value& year, Value& month, Value& day) {
                    const DateTimeParts parts = date.Parts();
                    year.SetInt(parts.year);
                    month.SetInt(parts.month);
                    day.SetInt(parts.day);
                });
    library.Add("procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)",
                [](DateTime time, Value& hour, Value& minute, Value& second, Value& millisecond) {
                    const DateTimeParts parts = time.Parts();
                    hour.SetInt(parts.hour);
                    minute.SetInt(parts.minute);
                    second.SetInt(parts.second);
                    millisecond.SetInt(parts.millisecond);
                });
    library.Add("procedure ReplaceTime(var DateTime: TDateTime; NewTime: TDateTime)", [](Value& target, DateTime time) {
        target.SetReal((DateTime::FromSerial(target.AsReal()).Date() + time.TimeOfDay()).ToSerial());
    });
    library.Add("procedure ReplaceDate(var DateTime: TDateTime; NewDate: TDateTime)", [](Value& target, DateTime date) {
        target.SetReal((date.Date() + DateTime::FromSerial(target.AsReal()).TimeOfDay()).ToSerial());
    });
}

void AddCalendar(Library& library) {
    constexpr double kUnixEpoch = 25569;
    constexpr double kSecondsPerDay = 86400;
    library.Add("function Now: TDateTime", Now);
    library.Add("function Date: TDateTime", [] { return Now().Date(); });
    library.Add("function Time: TDateTime", [] { return DateTime() + Now().TimeOfDay(); });
    library.Add("function DayOfWeek(Date: TDateTime): Word", [](DateTime date) { return date.IsoWeekday() % 7 + 1; });
    library.Add("function IncMonth(DateTime: TDateTime; NumberOfMonths: Integer): TDateTime", IncMonth);
    library.Add("function IsLeapYear(Year: Word): Boolean",
                [](int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); });
    library.Add("function DateTimeToUnix(Date: TDateTime): Int64", [](DateTime time) {
        return std::chrono::floor<std::chrono::seconds>(time - DateTime::FromSerial(kUnixEpoch)).count();
    });
    library.Add("function UnixToDateTime(Seconds: Int64): TDateTime",
                [](std::int64_t seconds) { return kUnixEpoch + static_cast<double>(seconds) / kSecondsPerDay; });
}

void AddTexts(Library& library) {
    library.Add("function FormatDateTime(const Format: String; DateTime: TDateTime): String", FormatDateTime);
    library.Add("function DateToStr(DateTime: TDateTime): String", [](DateTime t) { return ToAnsi(DateToStr(t)); });
    library.Add("function TimeToStr(DateTime: TDateTime): String", [](DateTime t) { return ToAnsi(TimeToStr(t)); });
    library.Add("function DateTimeToStr(DateTime: TDateTime): String",
                [](DateTime t) { return ToAnsi(DateTimeToStr(t)); });
    library.Add("function StrToDate(S: String): TDateTime", [](AnsiView text) { return StrToDateTime(text).Date(); });
    library.Add("function StrToTime(S: String): TDateTime",
                [](AnsiView text) { return DateTime() + StrToDateTime(text).TimeOfDay(); });
    library.Add("function StrToDateTime(S: String): TDateTime", [](AnsiView text) { return StrToDateTime(text); });
}

} // namespace

void AddDateRoutines(Library& library) {
    AddParts(library);
    AddCalendar(library);
    AddTexts(library);
}

} // namespace qx5::script
