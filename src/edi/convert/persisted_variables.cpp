#include "edi/convert/persisted_variables.h"

#include "common/settings/settings.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

using script::Builtin;
using script::Value;

std::string SettingPath(std::string_view name) {
    return "System|GlobalVars|" + UpperCase(name);
}

/// Empty for a type that is not kept.
SettingValue ToSetting(const script::Type& type, const Value& value) {
    if (&type == &Builtin().integer)
        return value.AsInt();
    if (&type == &Builtin().string)
        return ToUtf8(value.AsString());
    if (&type == &Builtin().boolean)
        return value.AsBool();
    return &type == &Builtin().real ? value.AsReal() : SettingValue();
}

} // namespace

Value LoadPersistedValue(std::string_view name, const script::Type& type, const Value& fallback) {
    const std::string path = SettingPath(name);
    if (&type == &Builtin().integer)
        return Value::Integer(Settings().GetGlobalDef(path, static_cast<std::int32_t>(fallback.AsInt())));
    if (&type == &Builtin().string)
        return Value::String(ToAnsi(Settings().GetGlobalDef(path, ToUtf8(fallback.AsString()))));
    if (&type == &Builtin().boolean)
        return Value::Boolean(Settings().GetGlobalDef(path, fallback.AsBool()));
    return &type == &Builtin().real ? Value::Real(Settings().GetGlobalDef(path, fallback.AsReal())) : fallback;
}

void SavePersistedValues(const std::vector<PersistedValue>& values) {
    std::vector<SettingChange> changes;
    for (const auto& [name, type, value] : values) {
        if (SettingValue setting = ToSetting(*type, value); !setting.IsEmpty())
            changes.push_back({SettingPath(name), std::move(setting), TSettingMode::smGlobal});
    }
    if (!changes.empty())
        Settings().Write(std::move(changes));
}

void LoadRegVars(script::Instance& instance) {
    for (const script::Variable* variable : instance.GetProgram().Globals()) {
        if (variable->persistent && !ToSetting(*variable->type, {}).IsEmpty())
            instance.Global(*variable) = LoadPersistedValue(variable->name, *variable->type, variable->FirstValue());
    }
}

void SaveRegVars(script::Instance& instance) {
    std::vector<PersistedValue> values;
    for (const script::Variable* variable : instance.GetProgram().Globals()) {
        if (variable->persistent)
            values.push_back({variable->name, variable->type, instance.Global(*variable)});
    }
    SavePersistedValues(values);
}

} // namespace qx5
