#pragma once

#include "script/compiler/operand.h"

namespace qx5::script {

/// The operand as a value of type `target`, by the rules of assignment. Fails where they do not allow it.
Operand Coerce(Operand operand, const Type& target);

/// `target(operand)`: also converts between ordinal types and, checked at run time, from a class to a descendant.
Operand Cast(Operand operand, const Type& target);

/// What is passed for a parameter: a reference, a copy or the value itself.
ExprPtr PassArgument(Operand argument, const Parameter& parameter);

/// `target := value`
ExprPtr Assignment(Operand target, Operand value);

} // namespace qx5::script
