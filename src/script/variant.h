#pragma once

#include "script/value.h"

#include <compare>

// A Variant is a `Value` of the kind Empty, Null, Integer, Boolean, Real, Currency, DateTime or String.
// Empty converts to 0 and to the empty string. Null and unfit texts raise `EVariantError`.

namespace qx5::script {

std::int64_t VariantToInt(const Value& variant);
double VariantToReal(const Value& variant);
bool VariantToBool(const Value& variant);
/// The serial number of a date; a text is read in the operator's date format.
double VariantToDate(const Value& variant);
/// Numbers get a decimal point in every language, dates the operator's format.
AnsiString VariantToString(const Value& variant);

/// The variant as a number: of the kind Integer, Real, Currency or DateTime.
Value VariantToNumber(const Value& variant);

/// Two texts compare as texts, anything else as numbers. Null equals only Null and is in no order with the rest.
std::partial_ordering CompareVariants(const Value& a, const Value& b);

} // namespace qx5::script
