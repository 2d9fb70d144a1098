#pragma once

#include "platform/path.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qx5 {

/// A text (or any bytes), a whole number, or a floating-point number such as a date's serial.
using RegistryValue = std::variant<std::string, std::int64_t, double>;

/// Small typed values under keys such as "Software\Velmora Software\QX5\Timestamps", kept in one file. Keys and names
/// ignore case. Threads and processes may share the file, and every change is durable. A damaged file is moved aside
/// by the call that finds it, which throws.
class RegistryFile {
public:
    explicit RegistryFile(Path file) : file_(std::move(file)) {}

    std::optional<RegistryValue> Read(std::string_view key, std::string_view name) const;
    /// None also when the value has another type.
    template <typename T>
    std::optional<T> ReadAs(std::string_view key, std::string_view name) const {
        const auto value = Read(key, name);
        return value && std::holds_alternative<T>(*value) ? std::optional(std::get<T>(*value)) : std::nullopt;
    }

    std::vector<std::string> ValueNames(std::string_view key) const;
    std::vector<std::string> SubKeys(std::string_view key) const;
    /// A key exists while it, or a key below it, has a value.
    bool KeyExists(std::string_view key) const;

    void Write(std::string_view key, std::string_view name, const RegistryValue& value) const;
    void DeleteValue(std::string_view key, std::string_view name) const;
    /// With all that is below it.
    void DeleteKey(std::string_view key) const;

private:
    Path file_;
};

} // namespace qx5
