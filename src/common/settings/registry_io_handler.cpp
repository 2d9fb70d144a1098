/*
 * Maps setting paths to registry keys and value names, and converts between setting values and
 * what the registry stores. `KeyOf` makes the key for reading, listing and writing alike, so a
 * value is found where it was written.
 */
#include "common/settings/registry_io_handler.h"

#include "common/registry.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

SettingValue ReadValue(const std::string& key, std::string_view name) {
    const std::optional<RegistryValue> stored = Registry().Read(key, name);
    return stored ? std::visit([](const auto& value) { return SettingValue(value); }, *stored) : SettingValue();
}

// What is neither text nor a float is stored as an integer, so its reader has to convert it back.
// Empty values must not come here; `Write` deletes them first.
RegistryValue ToRegistry(const SettingValue& value) {
    switch (value.Type()) {
    case TSettingType::stString: return value.AsString();
    case TSettingType::stFloat: return value.AsFloat();
    default: return value.AsInteger();
    }
}

} // namespace

TRegistryIOHandler::TRegistryIOHandler(std::string_view parameter)
    : rootKey_(parameter.substr(0, parameter.find(';'))), prefix_(Tail(parameter, ";")) {}

// With the root "Root" and the prefix "GUI|", the user's "GUI|Main|Width" gives the key
// "User\Root\Main\". The value's name is cut off here and taken from the path by the caller.
std::string TRegistryIOHandler::KeyOf(std::string_view path, TSettingMode mode) const {
    if (StartsWithText(path, prefix_))
        path.remove_prefix(prefix_.size());
    const std::string_view sections = path.substr(0, path.rfind('|') + 1);
    return Format("%s%s\\%s", mode == TSettingMode::smUser ? "User\\" : "", rootKey_, ReplaceAll(sections, "|", "\\"));
}

SettingValue TRegistryIOHandler::Read(std::string_view path, TSettingMode mode) {
    return ReadValue(KeyOf(path, mode), Tail(path, "|"));
}

NamedValues TRegistryIOHandler::GetValues(std::string_view path, TSettingMode mode) {
    // `KeyOf` drops what follows the last "|", so without the added one the group's own name would
    // be lost.
    const std::string key = KeyOf(std::string(path) + "|", mode);
    NamedValues values;
    for (const std::string& name : Registry().ValueNames(key))
        values.emplace_back(name, ReadValue(key, name));
    return values;
}

void TRegistryIOHandler::Write(std::span<const SettingChange> changes) {
    for (const auto& [path, value, mode] : changes) {
        if (value.IsEmpty())
            Registry().DeleteValue(KeyOf(path, mode), Tail(path, "|"));
        else
            Registry().Write(KeyOf(path, mode), Tail(path, "|"), ToRegistry(value));
    }
}

} // namespace qx5
