#pragma once

#include "script/error.h"
#include "script/type.h"
#include "script/value.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx5::script {

class Machine;
class Statement;

/// The base of what a host keeps with one instance, for the routines of its library.
class HostContext {
protected:
    ~HostContext() = default;
};

/// The arguments of a call to a routine of the host.
struct Args {
    std::span<Value> values;
    Machine& machine;

    /// The argument's value; for a `var` or `out` parameter, the variable itself.
    Value& operator[](std::size_t index) const {
        Value& value = values[index];
        return value.GetKind() == Value::Kind::Reference ? value.Target() : value;
    }
};

using NativeFunction = std::function<Value(const Args&)>;

struct Parameter {
    enum class Mode { Value, Const, Var, Out };

    std::string name;
    const Type* type = nullptr;
    Mode mode = Mode::Value;
    SourcePos position{};
    std::optional<Value> defaultValue{};

    bool ByReference() const { return mode == Mode::Var || mode == Mode::Out; }
};

/// A procedure or function, of the script or of the host.
struct Routine {
    std::string name; ///< as it was declared; empty for the main block
    SourcePos position;
    std::vector<Parameter> parameters;
    const Type* result = nullptr; ///< none for a procedure

    NativeFunction native;
    std::shared_ptr<const Statement> body;
    std::size_t slotCount = 0; ///< the parameters, then the result, then the local variables
    std::int64_t cells = 0;    ///< values that one call takes, with the items of its records and static arrays

    /// The types in one spelling, for comparing a declaration with a required one:
    /// "(String, var Integer): Boolean". `const` is not shown, `out` is shown as `var`.
    std::string Signature() const;
};

/// A global or local variable, or a parameter as its routine sees it.
struct Variable {
    enum class Storage { Global, Local, Reference };

    std::string name;
    const Type* type = nullptr;
    SourcePos position{};
    Storage storage = Storage::Global;
    std::size_t slot = 0;
    bool writable = true;
    bool persistent = false; ///< declared with the directive REGISTRY
    std::optional<Value> initialValue{};

    Value FirstValue() const { return initialValue ? initialValue->Clone() : type->DefaultValue(); }
};

} // namespace qx5::script
