/*
 * Reads and writes one fixed slice of the current record of the field's set. The typed getters
 * start from the raw bytes, and the numeric ones pass through ReadableNumber, which throws for
 * text that the type cannot read. The setters all end in SetData, which fits the text to the width
 * and updates the empty flag. Two properties work side by side: the field type selects the
 * conversion, while the numeric character class decides on the check for digits and the filling
 * with zeros.
 */
#include "edi/vda/vda_field.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/data_place.h"
#include "edi/model/structure_reports.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"

#include <cmath>

namespace qx5 {
namespace {

using enum TFieldType;

// Doubles are rounded to this many decimals on the way in and on the way out, before the field's
// own number of digits applies.
constexpr int kFixedPointDecimals = 4;

/// The number's digits with exactly `digits` decimals, and no separator in front of them.
AnsiString WithImpliedDecimals(AnsiView number, int digits) {
    // Missing decimals are filled with zeros and surplus ones are cut, not rounded. With "." as
    // separator, "12.5" and 3 digits give "12500", while "1.239" and 2 digits give "123".
    const std::size_t separator = number.find(Formats().decimalSeparator);
    AnsiString decimals(separator == AnsiView::npos ? AnsiView() : number.substr(separator + 1));
    decimals.resize(static_cast<std::size_t>(std::max(digits, 0)), '0');
    return AnsiString(number.substr(0, separator)) + decimals;
}

} // namespace

// The index counts from 0 and the name from 1, so index 2 in set 511 gives "511-3".
// TVDASetDataModel::FindNode reverses this and must stay in step.
AnsiString TVDAField::GetFieldName() const {
    return FormatAnsi("%d-%d", Set().setNum, index + 1);
}

void TVDAField::Preset(TSetDataRecord& record) const {
    const bool isConstant = typeInfo.fieldType == ftConstant;
    if (isConstant)
        typeInfo.constStr.copy(record.data.data() + offset, Width());
    else if (IsNumeric() && limits.own.status == TNodeStatus::stMandatory)
        std::fill_n(record.data.data() + offset, Width(), '0');
    // Only a constant with visible text counts as filled. The zeros put into a mandatory numeric
    // field are a filling, so that field still counts as empty.
    record.empty[Place()] = !isConstant || IsBlank(typeInfo.constStr);
}

// A date of zeros, such as "000000", is as empty as a blank one. A time field is left out of this
// rule because zeros there mean midnight.
void TVDAField::NoteEmptiness(TSetDataRecord& record) const {
    const bool isDate = typeInfo.fieldType == ftDate || typeInfo.fieldType == ftDateTime;
    record.empty[Place()] = isDate ? StrToInt64Def(Trim(TextIn(record)), 0) == 0 : IsBlank(TextIn(record));
}

std::optional<TVDAField::NumberFault> TVDAField::FindNumberFault(const TSetDataRecord& record) const {
    const TFieldType type = typeInfo.fieldType;
    const bool readsNumber = type == ftInteger || type == ftFixed || type == ftFloat;
    if (IsDateOrTime(type) || (!readsNumber && !IsNumeric()))
        return std::nullopt;
    const AnsiView text = TextIn(record);
    const AnsiString value = Trim(text);
    // Blank text passes for every type. "12A" is a fault both in an integer field and in a text
    // field of digits, but only the first is marked unreadable, as the second can still be used as
    // text.
    const bool fits = value.empty() || (type == ftFloat ? TryStrToFloat(value).has_value()
                                        : readsNumber   ? TryStrToInt64(value).has_value()
                                                        : std::ranges::all_of(value, IsDigit));
    if (fits)
        return std::nullopt;
    // The field's offset is added to the byte offset and to the column alike: offset 20 in a
    // record that starts at column 1 gives column 21.
    const VdaRecordOrigin& origin = record.origin;
    const auto column = static_cast<std::int64_t>(offset);
    const std::string place = StructureReports::RecordPlaceAt(
        origin.offset + column, origin.number, RecordPlace(origin.row, origin.col + column, origin.number));
    return NumberFault{Format(TrEdi("Field %s \"%s\" of a record of type %d holds \"%s\", which is not a number."),
                              GetFieldName(), name, Set().setNum, ShowControls(text)) +
                           place,
                       readsNumber};
}

// Gives an empty string for a blank field or a missing record, which the callers turn into 0.
// Faults that are not marked unreadable do not throw.
AnsiString TVDAField::ReadableNumber() const {
    const TSetDataRecord* record = Set().Record();
    if (!record)
        return {};
    if (const auto fault = FindNumberFault(*record); fault && fault->unreadable)
        throw EConvertError(fault->text);
    return Trim(TextIn(*record));
}

bool TVDAField::IsEmpty() const {
    const TSetDataRecord* record = Set().Record();
    return !record || record->empty[Place()];
}

AnsiView TVDAField::RawText() const {
    const TSetDataRecord* record = Set().Record();
    return record ? TextIn(*record) : AnsiView();
}

AnsiString TVDAField::GetDataAsStr() const {
    switch (typeInfo.fieldType) {
    case ftString: return TrimRight(RawText());
    // Numbers are converted and not copied, so "00042" becomes "42" and a blank field "0". It also
    // means that asking for the text of a garbled number throws EConvertError.
    case ftInteger: return IntToAnsi(GetDataAsInt());
    case ftFloat: return ToAnsi(FloatToStr(GetDataAsFxd()));
    case ftFixed: return ToAnsi(FloatToFixed(GetDataAsFxd(), typeInfo.digits));
    case ftDateTime:
        return DateText([](DateTime value) { return DateTimeToStr(value); },
                        TrEdiNoop("Error converting value to date/time (%s)"));
    case ftDate:
        return DateText([](DateTime value) { return DateToStr(value); },
                        TrEdiNoop("Error converting value to date (%s)"));
    case ftTime:
        return DateText([](DateTime value) { return TimeToStr(value); },
                        TrEdiNoop("Error converting value to time (%s)"));
    case ftConstant: return typeInfo.constStr;
    default: return AnsiString(RawText());
    }
}

// Emptiness is tested first, so that a date of blanks or zeros gives empty text without a warning.
// Text that does not match the field's format gives empty text too, but is logged.
AnsiString TVDAField::DateText(std::string (*format)(DateTime), const char* warning) const {
    if (IsEmpty())
        return {};
    if (const auto value = StrToDateTimeFmt(typeInfo.frmtStr, RawText()))
        return ToAnsi(format(*value));
    SysWatch().Warning(Format(TrEdi(warning), GetFieldName()));
    return {};
}

std::int64_t TVDAField::GetDataAsInt() const {
    const AnsiString value = ReadableNumber();
    return value.empty() ? 0 : StrToInt64(value);
}

// A fixed field stores no separator: "0012345" with 2 digits is read as the integer 12345 and
// divided by 100, which gives 123.45.
double TVDAField::GetDataAsFxd() const {
    const AnsiString text = ReadableNumber();
    if (text.empty())
        return 0;
    // Digits that are followed by "E" and more digits are a garbled field here, not an exponent.
    const double value = typeInfo.fieldType == ftFixed
                             ? static_cast<double>(GetDataAsInt()) / std::pow(10.0, typeInfo.digits)
                             : StrToFloat(text);
    // Removes the noise of the division and limits the decimals: 12.34567 is scaled to 123456.7,
    // rounded to 123457 and returned as 12.3457.
    const double scale = std::pow(10.0, kFixedPointDecimals);
    return std::nearbyint(value * scale) / scale;
}

DateTime TVDAField::GetDataAsDateTime() const {
    const bool hasFormat = IsDateOrTime(typeInfo.fieldType);
    if (!hasFormat)
        SysWatch().Warning(Format(TrEdi("The field \"%s\" is no date/time field. Default format \"YYMMDD\" used to "
                                        "convert value to date/time."),
                                  name));
    const std::string picture = hasFormat ? typeInfo.frmtStr : "YYMMDD";
    if (const auto value = StrToDateTimeFmt(picture, RawText()))
        return *value;
    // Other than GetDataAsStr, which gives up with empty text, this getter still returns a date,
    // made by the lenient reading.
    SysWatch().Warning(Format(TrEdi("Error converting \"%s\" to Date-Time. Default values used."), name));
    return StrToDateTimeFmtLenient(picture, RawText());
}

void TVDAField::SetText(AnsiView value) {
    if (!IsNumeric())
        return SetData(value);
    const AnsiString number = CheckedNumber(value);
    // These two types keep no separator in the record. "12.5" becomes "1250" in a fixed field with
    // 2 digits and "12" in an integer field; other numeric fields keep the text as it was checked.
    if (typeInfo.fieldType == ftInteger || typeInfo.fieldType == ftFixed)
        return SetData(WithImpliedDecimals(number, typeInfo.fieldType == ftFixed ? typeInfo.digits : 0));
    SetData(number);
}

// The value passes through text with four decimals, then the field's digits apply: 2.5 with 2
// digits goes from "2.5000" to "250". A negative value throws in a numeric field, because
// CheckedNumber accepts no sign.
void TVDAField::SetNumber(double value) {
    const AnsiString text = ToAnsi(FloatToFixed(value, kFixedPointDecimals));
    SetData(WithImpliedDecimals(IsNumeric() ? CheckedNumber(text) : text, typeInfo.digits));
}

void TVDAField::SetDateTime(DateTime value) {
    if (!IsDateOrTime(typeInfo.fieldType))
        return SetNumber(value.ToSerial());
    // Zero stands for "no date" and is written as zeros instead of through the format. In a time
    // field it is midnight, a value like others.
    if (value.IsZero() && typeInfo.fieldType != ftTime)
        return SetText(typeInfo.fieldType == ftDate ? "000000" : "0000000000");
    SetText(ToAnsi(DateTimeToStrFmt(typeInfo.frmtStr, value)));
}

// Thousand separators are dropped before the check, so "1,234.5" passes as "1234.5" where "," is
// that separator. The exception comes before SetData is reached, so the record keeps its old
// content.
AnsiString TVDAField::CheckedNumber(AnsiView value) const {
    AnsiString number = Trim(value);
    std::erase(number, Formats().thousandSeparator);
    if (!std::ranges::all_of(number, [](char c) { return IsDigit(c) || c == Formats().decimalSeparator; }))
        throw EConvertError(
            Format(TrEdi("Cannot use value \"%s\" for field \"%s\" because it contains non numerical chars!"), value,
                   GetFieldName()));
    return number;
}

void TVDAField::SetData(AnsiView value) {
    const AnsiString fitted =
        IsNumeric() ? FitString(Trim(value), size, '0', TFitAlign::faRight) : FitString(value, size);
    // Numeric text is right-aligned behind zeros, "250" in a field of 7 giving "0000250". Without
    // a current record nothing is stored, yet the length warning below is still given.
    if (TSetDataRecord* record = Set().Record()) {
        fitted.copy(record->data.data() + offset, Width());
        record->empty[Place()] = IsBlank(fitted);
    }
    if (value.size() > Width())
        SysWatch().Warning(Format(
            TrEdi("Length of value \"%s\" exceeds maximum field length of field \"%s\". Value truncated to \"%s\"."),
            value, GetFieldName(), fitted));
}

} // namespace qx5
