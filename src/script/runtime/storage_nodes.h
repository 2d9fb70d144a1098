#pragma once

#include "script/routine.h"
#include "script/runtime/node.h"

// Nodes that reach constants, variables and their parts, and nodes that call.

namespace qx5::script {

ExprPtr ConstantNode(Value value);
ExprPtr VariableNode(Variable::Storage storage, std::size_t slot);
ExprPtr FieldNode(ExprPtr record, std::size_t index);
/// An item of an array whose first index is `low`.
ExprPtr ItemNode(ExprPtr array, ExprPtr index, std::int64_t low);
ExprPtr CharAtNode(ExprPtr text, ExprPtr index);
ExprPtr SetCharAtNode(ExprPtr text, ExprPtr index, ExprPtr character);
ExprPtr AssignNode(const Type& type, ExprPtr target, ExprPtr value);

/// An argument for a `var` or `out` parameter.
ExprPtr ReferenceNode(ExprPtr variable);
ExprPtr CallNode(const Routine& routine, std::vector<ExprPtr> arguments);
/// Calls a constructor and makes the object one of class `type`.
ExprPtr ConstructNode(const Type& type, ExprPtr call);

/// Strings joined by `+`, built in one go.
class ConcatNode final : public Expression {
public:
    explicit ConcatNode(std::vector<ExprPtr> parts) : parts_(std::move(parts)) {}
    Value Eval(Frame& frame) const override;

    /// The parts that `text` joins, or else `text` as the only part.
    static std::vector<ExprPtr> TakeParts(ExprPtr text);

    /// `s := s + …` for a variable that is the first part: appends the other parts in place.
    static ExprPtr AppendToFirst(std::vector<ExprPtr> parts);

private:
    std::vector<ExprPtr> parts_;
};

} // namespace qx5::script
