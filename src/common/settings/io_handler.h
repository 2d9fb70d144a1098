#pragma once

#include "common/setting_value.h"
#include "common/settings/setting.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx5 {

/// One write to the settings store. An empty value deletes the setting.
struct SettingChange {
    std::string path;
    SettingValue value;
    TSettingMode mode = TSettingMode::smGlobal;
};

/// Names and values, in stored order.
using NamedValues = std::vector<std::pair<std::string, SettingValue>>;

/// The storage of one area of the settings. The store calls it under its lock, and never with `smOverride`.
class TIOHandler {
public:
    virtual ~TIOHandler() = default;

    /// The stored value, or an empty one.
    virtual SettingValue Read(std::string_view path, TSettingMode mode) = 0;
    /// The values directly below `path`.
    virtual NamedValues GetValues(std::string_view path, TSettingMode mode) = 0;
    /// Has the changes on disk when it returns. When it throws, the old values hold.
    virtual void Write(std::span<const SettingChange> changes) = 0;
};

} // namespace qx5
