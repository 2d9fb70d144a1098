/*
 * Converts one record field between the padded bytes of the table and text, whole numbers,
 * floating numbers, truth values and dates. The getters decode `stored_` on every call and lean on
 * each other for foreign types: a number asked for as a date goes through its serial value, a date
 * asked for as a number likewise. The setters pass values along the same way until `StoreText`
 * encodes them, which replaces the bytes, drops a memo's read fault and marks the field modified.
 */
#include "foundation/db/db_field.h"

#include "foundation/dates.h"
#include "foundation/db/db_error.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <cmath>

namespace qx5 {
namespace {

/// A date field holds the first eight characters of it.
constexpr std::string_view kStoredTime = "YYYYMMDDhhmmss";

// Anything else, blank included, counts as false, so a logical conversion does not fail on odd
// text.
bool MeansTrue(const AnsiString& text) {
    return SameText(text, "T") || SameText(text, "Y") || SameText(text, "J") || SameText(text, "TRUE");
}

} // namespace

BytesView WithoutPadding(BytesView stored) {
    // When the field holds nothing but filler the search gives `npos`, and adding 1 wraps to 0,
    // which yields the empty view. The explicit length 2 keeps the zero byte in the set of
    // fillers.
    return stored.substr(0, stored.find_last_not_of(BytesView(" \0", 2)) + 1);
}

double ParseFieldNumber(AnsiView text) {
    if (IsBlank(text))
        return 0;
    // The comma alone decides: "3,5" is read with the German formats, "3.5" and "35" with the
    // English ones.
    return StrToFloat(text, text.find(',') == AnsiView::npos ? kEnglishFormats : kGermanFormats);
}

// `Definition()` reads `layout_` and `index_`, so both must stay declared before `stored_`. A memo
// starts empty, as its width does not limit its text.
TDBField::TDBField(std::shared_ptr<const TableLayout> layout, std::size_t index)
    : layout_(std::move(layout)), index_(index),
      stored_(Definition().type == FieldType::Memo ? 0 : Definition().width, ' ') {}

bool TDBField::GetIsEmpty() const {
    return WithoutPadding(Stored()).empty();
}

AnsiString TDBField::GetAsString() const {
    const TDataBaseField& field = Definition();
    switch (field.type) {
    case FieldType::Character: return layout_->CodePage().Decode(WithoutPadding(stored_));
    case FieldType::Memo: return StoredText();
    case FieldType::Logical: return GetAsBool() ? "true" : "false";
    case FieldType::Date: return GetIsEmpty() ? "" : ToAnsi(DateToStr(GetAsDateTime()));
    case FieldType::DateTime: return GetIsEmpty() ? "" : ToAnsi(DateTimeToStr(GetAsDateTime()));
    case FieldType::Numeric:
    case FieldType::Float: break;
    }
    if (GetIsEmpty())
        return {};
    // Without decimals the value goes through `GetAsInt`, which keeps every digit of a long
    // number.
    return field.decimals == 0 ? IntToAnsi(GetAsInt()) : ToAnsi(FloatToStr(GetAsFloat()));
}

std::int64_t TDBField::GetAsInt() const {
    // Parsing the digits directly spares them the detour through a double, which would turn
    // 9007199254740993 into 9007199254740992.
    if (const auto whole = TryStrToInt64(Trim(Stored())))
        return *whole;
    const double number = GetAsFloat();
    // The negated comparison also catches NaN. Casting a double outside the 64-bit range would be
    // undefined; within it the cast drops the fraction, so 12.9 gives 12.
    if (!(std::abs(number) < 0x1p63))
        throw EConvertError(Format(TrCommon("The value of field \"%s\" is too large."), GetName()));
    return static_cast<std::int64_t>(number);
}

// This and `GetAsBool` call each other without looping: only a logical field goes from here to
// there, and only a numeric one comes back.
double TDBField::GetAsFloat() const {
    if (Definition().type == FieldType::Logical)
        return GetAsBool();
    return IsTime() ? GetAsDateTime().ToSerial() : ParseFieldNumber(Trim(StoredText()));
}

bool TDBField::GetAsBool() const {
    return IsNumeric() ? GetAsFloat() != 0 : MeansTrue(Trim(StoredText()));
}

DateTime TDBField::GetAsDateTime() const {
    if (GetIsEmpty())
        return {};
    if (IsNumeric())
        return DateTime::FromSerial(GetAsFloat());
    if (!IsTime())
        return StrToDateTime(GetAsString());
    // A date filled with zeros, such as "00000000", is no calendar date and is taken as the zero
    // date instead of an error.
    if (stored_.find_first_not_of('0') == Bytes::npos)
        return {};
    // The pattern is cut to the field's width, so 8 bytes are read as "YYYYMMDD".
    const auto time = StrToDateTimeFmt(kStoredTime.substr(0, stored_.size()), stored_);
    if (!time)
        throw EConvertError(Format(TrCommon("Field \"%s\" holds the invalid date \"%s\"."), GetName(), StoredText()));
    return *time;
}

// The blank test stands before the date and number branches, so that blank text clears such a
// field. Whole numbers are tried first to keep digits that a double would round.
void TDBField::SetAsString(AnsiView text) {
    if (Definition().type == FieldType::Logical)
        SetAsBool(MeansTrue(Trim(text)));
    else if (!IsNumeric() && !IsTime())
        StoreText(text);
    else if (IsBlank(text))
        StoreText({});
    else if (IsTime())
        SetAsDateTime(StrToDateTime(text));
    else if (const auto whole = TryStrToInt64(Trim(text)))
        SetAsInt(*whole);
    else
        SetAsFloat(ParseFieldNumber(text));
}

// A field with decimals takes the floating route to get its fraction digits: 5 with two decimals
// is stored as "5.00".
void TDBField::SetAsInt(std::int64_t value) {
    if (IsTime() || Definition().type == FieldType::Logical || (IsNumeric() && Definition().decimals > 0))
        SetAsFloat(static_cast<double>(value));
    else
        StoreNumber(std::to_string(value));
}

void TDBField::SetAsFloat(double value) {
    // Infinity and NaN have no digits that a field could hold.
    if (!std::isfinite(value))
        throw EConvertError(Format(TrCommon("The value of field \"%s\" is too large."), GetName()));
    if (Definition().type == FieldType::Logical)
        SetAsBool(value != 0);
    else if (IsTime())
        SetAsDateTime(DateTime::FromSerial(value));
    else
        StoreNumber(IsNumeric() ? FloatToFixed(value, Definition().decimals, kEnglishFormats) : FloatToStr(value));
}

void TDBField::SetAsBool(bool value) {
    if (IsNumeric())
        SetAsInt(value);
    else if (IsTime())
        throw EConvertError(Format(TrCommon("Field \"%s\" cannot hold a truth value."), GetName()));
    else
        StoreText(value ? "T" : "F");
}

void TDBField::SetAsDateTime(DateTime value) {
    if (value.IsZero())
        StoreText({});
    else if (IsTime())
        StoreText(ToAnsi(DateTimeToStrFmt(kStoredTime, value)));
    else if (IsNumeric())
        SetAsFloat(value.ToSerial());
    else
        SetAsString(ToAnsi(DateTimeToStr(value)));
}

const Bytes& TDBField::Stored() const {
    // The fault surfaces when the value is asked for, not when the record is loaded.
    if (!fault_.empty())
        throw EDataBaseError(fault_);
    return stored_;
}

AnsiString TDBField::StoredText() const {
    return layout_->CodePage().Decode(Stored());
}

bool TDBField::IsNumeric() const {
    return Definition().type == FieldType::Numeric || Definition().type == FieldType::Float;
}

bool TDBField::IsTime() const {
    return Definition().type == FieldType::Date || Definition().type == FieldType::DateTime;
}

void TDBField::StoreText(AnsiView text) {
    stored_ = layout_->CodePage().Encode(text);
    // The resize pads short text and cuts long text: at width 5, "AB" gets three blanks. Numbers
    // must therefore be checked for width beforehand, as `StoreNumber` does.
    if (Definition().type != FieldType::Memo)
        stored_.resize(Definition().width, ' ');
    fault_.clear();
    modified_ = true;
}

/// A number is never cut, as that would make it another one.
void TDBField::StoreNumber(const std::string& digits) {
    const int width = Definition().width;
    if (Definition().type != FieldType::Memo && std::ssize(digits) > width)
        throw EDataBaseError(Format(TrCommon("The number %s does not fit into field \"%s\"."), digits, GetName()));
    // Numeric fields are right-aligned, so 42 at width 6 gets four blanks in front; in other
    // fields the digits start at the left.
    StoreText(ToAnsi(IsNumeric() ? FitString(digits, width, ' ', TFitAlign::faRight) : digits));
}

} // namespace qx5
