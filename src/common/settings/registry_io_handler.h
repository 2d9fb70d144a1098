#pragma once

#include "common/settings/io_handler.h"

namespace qx5 {

/// Settings in `Registry()`: the sections of a path are keys, and its last element is the value's name.
/// The user's level lies below the key "User".
class TRegistryIOHandler final : public TIOHandler {
public:
    /// The key, ";" and the prefix that is cut from each path: "Software\Velmora Software\QX5;GUI|".
    explicit TRegistryIOHandler(std::string_view parameter);

    SettingValue Read(std::string_view path, TSettingMode mode) override;
    NamedValues GetValues(std::string_view path, TSettingMode mode) override;
    void Write(std::span<const SettingChange> changes) override;

private:
    /// The key that holds the value `path`.
    std::string KeyOf(std::string_view path, TSettingMode mode) const;

    std::string rootKey_;
    std::string prefix_;
};

} // namespace qx5
