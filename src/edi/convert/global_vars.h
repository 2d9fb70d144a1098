#pragma once

#include "script/type.h"

#include <vector>

// The variables that the rule scripts of a converter of header version 2 or 3 share. They are declared as
// "Name: Type [= value]; [REGISTRY;]", the type being INTEGER, BOOLEAN, STRING or FLOAT.

namespace qx5 {

struct TScriptGlobalVar {
    std::string name; ///< in upper case
    const script::Type* type = nullptr;
    script::Value value{};
    bool reg = false; ///< persisted
};

enum class GlobalVarError {
    noError,
    missingIdentifier,
    typenameExpected,
    typeMismatch,
    missingInitValue,
    redeclaration,
    syntaxError,
    reservedIdentifier,
    unknownDirective, ///< the only one after which parsing goes on
};

struct ParsedGlobalVars {
    std::vector<TScriptGlobalVar> variables; ///< those before the error
    GlobalVarError errorCode = GlobalVarError::noError;
    std::size_t errorPos = 0; ///< where the faulty part starts, from 1
};

/// A persisted variable gets its stored value, where there is one, in place of the declared one.
ParsedGlobalVars ParseGlobalVars(AnsiView declarations);

void SaveGlobalVarsToRegistry(const std::vector<TScriptGlobalVar>& variables);

} // namespace qx5
