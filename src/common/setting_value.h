#pragma once

#include "platform/error.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qx5 {

enum class TSettingType { stNone, stBoolean, stInteger, stFloat, stString };

/// The value of a setting or of an operation's variable: nothing, a Boolean, a number or a text.
class SettingValue {
public:
    SettingValue() = default;
    SettingValue(std::same_as<bool> auto value) : value_(value) {}
    template <std::integral Number, typename = std::enable_if_t<!std::same_as<Number, bool>>>
    SettingValue(Number value) : value_(static_cast<std::int64_t>(value)) {}
    SettingValue(double value) : value_(value) {}
    SettingValue(std::string value) : value_(std::move(value)) {}
    SettingValue(std::string_view value) : value_(std::string(value)) {}
    SettingValue(const char* value) : value_(std::string(value)) {}

    TSettingType Type() const { return static_cast<TSettingType>(value_.index()); }
    bool IsEmpty() const { return Type() == TSettingType::stNone; }

    /// These throw `EConvertError` for an empty value and for a text that is no such thing.
    bool AsBoolean() const;
    std::int64_t AsInteger() const;
    double AsFloat() const;
    /// As files hold it: Booleans are "1" and "0", the decimal mark is a point, and nothing is the empty text.
    std::string AsString() const;
    SettingValue ConvertedTo(TSettingType type) const;

    template <typename T>
    T As() const {
        if constexpr (std::same_as<T, bool>)
            return AsBoolean();
        else if constexpr (std::integral<T>)
            return std::in_range<T>(AsInteger()) ? static_cast<T>(AsInteger()) : throw NotA("integer");
        else if constexpr (std::floating_point<T>)
            return static_cast<T>(AsFloat());
        else
            return AsString();
    }

    bool operator==(const SettingValue&) const = default;

private:
    EConvertError NotA(const char* kind) const;

    std::variant<std::monostate, bool, std::int64_t, double, std::string> value_;
};

} // namespace qx5
