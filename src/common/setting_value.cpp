#include "common/setting_value.h"

#include "foundation/numbers.h"
#include "platform/format.h"

#include <cmath>

namespace qx5 {

using enum TSettingType;

/// The text is not quoted: it may be a secret.
EConvertError SettingValue::NotA(const char* kind) const {
    return EConvertError(IsEmpty() ? std::string("The setting has no value")
                                   : Format("The value is no valid %s", kind));
}

bool SettingValue::AsBoolean() const {
    if (Type() == stString && (SameText(AsString(), "true") || SameText(AsString(), "false")))
        return SameText(AsString(), "true");
    return AsInteger() != 0;
}

std::int64_t SettingValue::AsInteger() const {
    constexpr double kLargest = 9e18;
    if (const auto* flag = std::get_if<bool>(&value_))
        return *flag;
    if (const auto* number = std::get_if<std::int64_t>(&value_))
        return *number;
    if (const auto* real = std::get_if<double>(&value_); real && std::abs(*real) < kLargest)
        return std::llround(*real);
    if (const auto number = TryStrToInt64(AsString()))
        return *number;
    throw NotA("integer");
}

double SettingValue::AsFloat() const {
    if (const auto* real = std::get_if<double>(&value_))
        return *real;
    if (const auto real = TryStrToFloat(AsString(), kEnglishFormats))
        return *real;
    throw NotA("number");
}

std::string SettingValue::AsString() const {
    switch (Type()) {
    case stNone: return {};
    case stFloat: return FloatToStr(std::get<double>(value_), kEnglishFormats);
    case stString: return std::get<std::string>(value_);
    default: return std::to_string(AsInteger());
    }
}

SettingValue SettingValue::ConvertedTo(TSettingType type) const {
    switch (type) {
    case stBoolean: return AsBoolean();
    case stInteger: return AsInteger();
    case stFloat: return AsFloat();
    case stString: return AsString();
    default: return *this;
    }
}

} // namespace qx5
