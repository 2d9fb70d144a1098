#pragma once

#include "script/routine.h"
#include "script/runtime/node.h"

#include <vector>

namespace qx5::script {

struct ListItem;

/// A compiled expression with what the compiler knows about it.
struct Operand {
    const Type* type = nullptr;
    ExprPtr code{}; ///< none for a list and for the name of a type
    SourcePos position{};
    bool constant = false; ///< computed at compile time
    bool stored = false;   ///< a variable or a part of one
    bool writable = false;
    const Variable* variable = nullptr; ///< where it is a whole variable
    const Variable* head = nullptr;     ///< where it joins strings and the first is a whole variable
    std::vector<ListItem> items;        ///< of a list

    bool Is(Type::Kind kind) const { return type->Is(kind); }
    bool NamesType() const { return !code && !Is(Type::Kind::List); }
};

/// `first` or `first..last` in a list or among the labels of a `case`.
struct ListItem {
    Operand first;
    std::optional<Operand> last;
};

Operand ConstantOperand(const Type& type, Value value, const SourcePos& position);
Operand VariableOperand(const Variable& variable, const SourcePos& position);
/// A computed value; with `constant` it is computed now.
Operand Computed(const Type& type, ExprPtr code, const SourcePos& position, bool constant = false);

/// The value of a constant; fails for any other operand.
Value ConstantValue(const Operand& operand);
/// Fails unless the operand is a variable that may be changed.
void RequireWritable(const Operand& operand);
void RequireOrdinal(const Operand& operand);

} // namespace qx5::script
