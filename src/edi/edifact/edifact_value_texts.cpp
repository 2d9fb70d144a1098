/*
 * Turns coded dates, times and transport modes into display text. The three entry points are
 * independent of each other; dates and times follow the settings from Formats(), and fixed wording
 * passes through TrEdi. PreparationText checks the date and the time separately, so one can be
 * reported as invalid beside a good other, while EvalDTM parses leniently with the picture that
 * the format code selects. An unknown format or mode code still yields a text that shows what was
 * received.
 */
#include "edi/edifact/edifact_value_texts.h"

#include "foundation/dates.h"
#include "platform/format.h"

#include <map>

namespace qx5 {
namespace {

// Clamping the position keeps substr from throwing on short input: for "2403" the pair at position
// 4 is empty.
AnsiView Pair(AnsiView digits, std::size_t position) {
    return digits.substr(std::min(position, digits.size()), 2);
}

std::string PreparationDate(AnsiView date) {
    // An eight-character date loses its century here: "20240315" is parsed as "240315".
    if (date.size() == 8)
        date.remove_prefix(2);
    // In the operator's short date form, as every other date of the text: with the year first, a German reader took
    // "24.03.15" for the 24th of March 2015.
    if (const auto valid = StrToDateTimeFmt("YYMMDD", date))
        return DateToStr(*valid);
    const char separator = Formats().dateSeparator;
    // Splits a rejected date into pairs, so "241399" is reported as "24.13.99" where the separator
    // is a dot.
    const std::string joined = Format("%s%c%s%c%s", Pair(date, 0), separator, Pair(date, 2), separator, Pair(date, 4));
    return Format(TrEdi("<invalid date \"%s\">"), joined);
}

std::string PreparationTime(AnsiView time) {
    if (const auto valid = StrToDateTimeFmt("hhmm", time))
        return TimeToStr(*valid);
    const std::string joined = Format("%s%c%s", Pair(time, 0), Formats().timeSeparator, Pair(time, 2));
    return "/ " + Format(TrEdi("<invalid time \"%s\">"), joined);
}

} // namespace

AnsiString EvalDTM(AnsiView value, AnsiView formatCode) {
    struct DateFormat {
        std::string_view picture;
        std::string (*show)(DateTime, const FormatSettings&);
    };
    static const std::map<AnsiView, DateFormat> kFormats = {
        {"2", {"DDMMYY", DateToStr}},
        {"3", {"MMDDYY", DateToStr}},
        {"4", {"DDMMYYYY", DateToStr}},
        {"5", {"DDMMYYYYhhmm", DateTimeToStr}},
        {"101", {"YYMMDD", DateToStr}},
        {"102", {"YYYYMMDD", DateToStr}},
        {"106", {"MMDD", DateToStr}},
        {"201", {"YYMMDDhhmm", DateTimeToStr}},
        {"202", {"YYMMDDhhmmss", DateTimeToStr}},
        {"203", {"YYYYMMDDhhmm", DateTimeToStr}},
        {"204", {"YYYYMMDDhhmmss", DateTimeToStr}},
        {"401", {"hhmm", TimeToStr}},
        {"402", {"hhmmss", TimeToStr}},
    };
    // The code selects both the picture to parse with and the form to show: 203 gives date and
    // time, 102 the date alone.
    const auto format = kFormats.find(formatCode);
    if (format == kFormats.end())
        return FormatAnsi("\"%s\"", value);
    return ToAnsi(format->second.show(StrToDateTimeFmtLenient(format->second.picture, value), Formats()));
}

AnsiString PreparationText(AnsiView date, AnsiView time) {
    return ToAnsi(PreparationDate(date) + ' ' + PreparationTime(time));
}

AnsiString TransportModeText(AnsiView code) {
    static const std::map<AnsiView, const char*> kModes = {
        {"10", TrEdiNoop("Maritime transport")},
        {"20", TrEdiNoop("Rail transport")},
        {"30", TrEdiNoop("Road transport")},
        {"40", TrEdiNoop("Air transport")},
        {"50", TrEdiNoop("Mail")},
        {"60", TrEdiNoop("Multimodal transport")},
        {"70", TrEdiNoop("Fixed transport installation")},
        {"80", TrEdiNoop("Inland water transport")},
        {"90", TrEdiNoop("Transport mode not applicable")},
    };
    // The table is built once and holds untranslated texts, so the translation has to happen here,
    // on each call.
    if (const auto mode = kModes.find(code); mode != kModes.end())
        return ToAnsi(TrEdi(mode->second));
    return code.empty() ? AnsiString() : FormatAnsi(TrEdi("Unknown transport mode (%s)"), code);
}

} // namespace qx5
