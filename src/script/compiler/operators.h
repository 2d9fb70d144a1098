#pragma once

#include "script/arithmetic.h"
#include "script/compiler/operand.h"

// Checks the operand types of an operator and chooses its node.

namespace qx5::script {

Operand ApplyBinary(Operator op, Operand left, Operand right, const SourcePos& operatorPosition);
Operand ApplyMinus(Operand operand, const SourcePos& position);
Operand ApplyNot(Operand operand, const SourcePos& position);
/// `operand is type`
Operand ApplyIs(Operand operand, const Type& type);
/// Whether an ordinal, a string or a variant equals one of `items` or lies in one of their ranges.
Operand ApplyInList(Operand value, std::vector<ListItem> items);

/// The type of the result of arithmetic on two numbers.
const Type& CommonNumberType(const Type& a, const Type& b);

} // namespace qx5::script
