#pragma once

#include "script/runtime/instance.h"

// Script variables that outlive a run. All scripts share one name space, the settings "System|GlobalVars|NAME".
// Variables of the types Integer, String, Boolean and Double are kept; others never are.

namespace qx5 {

/// The stored value; `fallback` when there is none or it does not fit the type.
script::Value LoadPersistedValue(std::string_view name, const script::Type& type, const script::Value& fallback);

struct PersistedValue {
    std::string name;
    const script::Type* type;
    script::Value value;
};

/// Stores all of them in one write.
void SavePersistedValues(const std::vector<PersistedValue>& values);

/// Load and save the global variables that carry the directive REGISTRY.
void LoadRegVars(script::Instance& instance);
void SaveRegVars(script::Instance& instance);

} // namespace qx5
