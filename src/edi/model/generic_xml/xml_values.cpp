/*
 * Converts field values to the text of the generic XML form and back, with the field's type
 * choosing the conversion in both directions. Dates and times are read by `ParseIso8601`, which
 * strips the zone with `TakeZone` first and then tells the form by its length. Times of day are
 * written in UTC, so one read without a zone counts as UTC, while a date with time and no zone is
 * kept as it stands.
 */
#include "edi/model/generic_xml/xml_values.h"

#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using enum TFieldType;

constexpr std::string_view kDateTimePicture = "YYYY-MM-DDThh:mm:ss";
constexpr std::string_view kDatePicture = "YYYY-MM-DD";
constexpr std::string_view kTimePicture = "hh:mm:ss";

/// A time of day has no date of its own to tell its distance from UTC, and takes today's.
DateTime Today(DateTime time) {
    return Now().Date() + time.TimeOfDay();
}

/// Removes "Z", "+hh:mm" or "-hh:mm" from the end of a time, and gives how far that zone is ahead of UTC.
std::optional<Milliseconds> TakeZone(std::string_view& text) {
    constexpr std::size_t kZoneLength = 6;
    if (text.ends_with('Z')) {
        text.remove_suffix(1);
        return Milliseconds(0);
    }
    // The minimum keeps the subtraction from wrapping around for a text of fewer than six
    // characters.
    const std::string_view zone = text.substr(text.size() - std::min(text.size(), kZoneLength));
    const auto offset = StrToDateTimeFmt("+hh:mm", zone);
    // The sign and the colon must be checked too: the last six characters are "-05-17" in
    // "2024-05-17" and ":20:30" in "2024-05-17T10:20:30", and neither is a zone.
    if (!offset || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':')
        return std::nullopt;
    text.remove_suffix(kZoneLength);
    return zone[0] == '-' ? -offset->TimeOfDay() : offset->TimeOfDay();
}

// The form of the text decides what is read, not the type of the field.
DateTime ParseIso8601(std::string_view given) {
    std::string_view text = given;
    // The zone must go before the fraction is cut: "10:20:30.5+02:00" becomes "10:20:30.5" and
    // then "10:20:30". The other way round the zone would be lost with the fraction.
    const auto zone = TakeZone(text);
    text = text.substr(0, text.find('.'));
    const auto read = [&](std::string_view picture) {
        return text.size() == picture.size() ? StrToDateTimeFmt(picture, text) : std::nullopt;
    };
    if (const auto date = read(kDatePicture))
        return *date;
    if (const auto moment = read(kDateTimePicture))
        return zone ? DateTime::FromSystem((*moment - *zone).ToSystemUtc()) : *moment;
    // Subtracting the zone gives UTC, so "10:20:30+02:00" is 08:20:30 UTC before it becomes local
    // time. Only the time of day is kept, since today's date served just for the conversion.
    if (const auto time = read(kTimePicture))
        return DateTime() +
               DateTime::FromSystem((Today(*time) - zone.value_or(Milliseconds(0))).ToSystemUtc()).TimeOfDay();
    throw EConvertError(Format(TrEdi("\"%s\" is no date or time after ISO 8601."), given));
}

} // namespace

std::string GetXmlValue(IDataModel& model, Node* field) {
    const TFieldTypeInfo& type = model.GetFieldTypeInfo(field);
    switch (type.fieldType) {
    case ftFloat: return FloatToStr(model.GetFieldDataAsFlt(field), kEnglishFormats);
    case ftFixed: return FloatToFixed(model.GetFieldDataAsFxd(field), type.digits, kEnglishFormats);
    case ftDateTime: return DateTimeToStrFmt(kDateTimePicture, model.GetFieldDataAsDateTime(field));
    case ftDate: return DateTimeToStrFmt(kDatePicture, model.GetFieldDataAsDateTime(field));
    case ftTime:
        return DateTimeToStrFmt(kTimePicture,
                                DateTime::FromSystemUtc(Today(model.GetFieldDataAsDateTime(field)).ToSystem()));
    default: return ToUtf8(model.GetFieldDataAsStr(field, {.trim = type.fieldType == ftConstant, .iso = true}));
    }
}

void SetXmlValue(IDataModel& model, Node* field, std::string_view text) {
    const TFieldType type = model.GetFieldTypeInfo(field).fieldType;
    // A string is set even when it is empty or blank, and keeps its outer spaces. For the other
    // types a blank text leaves the field untouched.
    if (type == ftString)
        return model.SetFieldData(field, ToAnsi(text));
    if (IsBlank(text))
        return;
    if (type == ftInteger)
        model.SetFieldDataFromInt(field, StrToInt64(Trim(text)));
    else if (type == ftFloat || type == ftFixed)
        model.SetFieldDataFromFlt(field, StrToFloat(Trim(text), kEnglishFormats));
    else if (IsDateOrTime(type))
        model.SetFieldDataFromDateTime(field, ParseIso8601(Trim(text)));
}

} // namespace qx5
