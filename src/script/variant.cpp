/*
 * Converts Variants between kinds and compares them. The numeric conversions go through
 * `VariantToNumber`, which settles how texts and the other kinds count as numbers. Null and unfit
 * texts end in `RaiseUnfit`, so a caller gets an exception rather than a substitute value.
 */
#include "script/variant.h"

#include "foundation/dates.h"
#include "foundation/text.h"
#include "script/arithmetic.h"
#include "script/error.h"
#include "script/number_text.h"

namespace qx5::script {
namespace {

using Kind = Value::Kind;

[[noreturn]] void RaiseUnfit(const Value& variant, const std::string& target) {
    const std::string source = variant.GetKind() == Kind::Null ? "Null" : "'" + ToUtf8(variant.AsString()) + "'";
    throw ScriptError("EVariantError", "Could not convert the variant " + source + " into " + target);
}

bool IsText(const Value& variant) {
    return variant.GetKind() == Kind::String || variant.GetKind() == Kind::Empty;
}

} // namespace

Value VariantToNumber(const Value& variant) {
    switch (variant.GetKind()) {
    case Kind::Real:
    case Kind::Currency:
    case Kind::DateTime: return variant;
    case Kind::String:
        // Whole numbers are tried first to keep all 64 bits: "12" becomes an Integer, "1.5" a
        // Real.
        if (const auto integer = TryStrToInt64(variant.AsString()))
            return Value::Integer(*integer);
        if (const auto real = ParseReal(variant.AsString()))
            return Value::Real(*real);
        // A text that is neither kind of number fails just as Null does.
        [[fallthrough]];
    case Kind::Null: RaiseUnfit(variant, "a number");
    // Empty has zero bits and gives 0; True gives 1.
    default: return Value::Integer(variant.AsInt());
    }
}

std::int64_t VariantToInt(const Value& variant) {
    const Value number = VariantToNumber(variant);
    return number.GetKind() == Kind::Integer ? number.AsInt() : RoundToInteger(number.AsReal());
}

double VariantToReal(const Value& variant) {
    const Value number = VariantToNumber(variant);
    return number.GetKind() == Kind::Integer ? static_cast<double>(number.AsInt()) : number.AsReal();
}

bool VariantToBool(const Value& variant) {
    if (variant.GetKind() == Kind::String) {
        const std::string word = UpperCase(AsBytes(variant.AsString()));
        // Other texts must be numeric: "2" is true, "0" is false, and "abc" raises.
        if (word == "TRUE" || word == "FALSE")
            return word == "TRUE";
    }
    return VariantToReal(variant) != 0;
}

double VariantToDate(const Value& variant) {
    // Numbers are taken as the serial itself, and Empty as 0. A numeric text is not; it has to
    // read as a date.
    if (variant.GetKind() != Kind::String)
        return VariantToReal(variant);
    if (const auto date = TryStrToDateTime(variant.AsString()))
        return date->ToSerial();
    RaiseUnfit(variant, "a date");
}

AnsiString VariantToString(const Value& variant) {
    switch (variant.GetKind()) {
    case Kind::Null: RaiseUnfit(variant, "a string");
    case Kind::Integer: return IntToAnsi(variant.AsInt());
    case Kind::Boolean: return variant.AsBool() ? "True" : "False";
    case Kind::Real:
    case Kind::Currency: return RealText(variant.AsReal());
    case Kind::DateTime: return ToAnsi(DateTimeToStr(DateTime::FromSerial(variant.AsReal())));
    default: return AnsiString(variant.AsString());
    }
}

std::partial_ordering CompareVariants(const Value& a, const Value& b) {
    // Null must be settled first, because the number conversion below would raise on it.
    if (a.GetKind() == Kind::Null || b.GetKind() == Kind::Null)
        return a.GetKind() == b.GetKind() ? std::partial_ordering::equivalent : std::partial_ordering::unordered;
    // Empty counts as a text here, so it equals ''.
    if (IsText(a) && IsText(b))
        return a.AsString() <=> b.AsString();
    // `Input = ''` is how scripts ask for "no value", whatever the input's type is.
    const auto isBlank = [](const Value& v) { return v.GetKind() == Kind::String && v.AsString().empty(); };
    // A blank text sorts before any number and never equals one, so `0 = ''` is false. Without
    // this step, converting the blank could raise.
    if (isBlank(a) || isBlank(b))
        return isBlank(b) <=> isBlank(a);

    const Value x = VariantToNumber(a);
    const Value y = VariantToNumber(b);
    // Comparing as integers stays exact where doubles would not: 9007199254740993 and
    // 9007199254740992 would come out equal.
    if (x.GetKind() == Kind::Integer && y.GetKind() == Kind::Integer)
        return x.AsInt() <=> y.AsInt();
    return VariantToReal(x) <=> VariantToReal(y);
}

} // namespace qx5::script
