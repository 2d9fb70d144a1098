#include "script/compiler/operand.h"

#include "script/compiler/lexer.h"
#include "script/runtime/machine.h"
#include "script/runtime/storage_nodes.h"

namespace qx5::script {
namespace {

Value EvaluateNow(const Expression& code, const SourcePos& position) {
    Machine machine;
    Frame frame{nullptr, nullptr, machine};
    try {
        return code.Eval(frame);
    } catch (const ScriptError& error) {
        throw CompileError(position, error.what());
    }
}

} // namespace

Operand ConstantOperand(const Type& type, Value value, const SourcePos& position) {
    return {.type = &type, .code = ConstantNode(std::move(value)), .position = position, .constant = true};
}

Operand VariableOperand(const Variable& variable, const SourcePos& position) {
    return {.type = variable.type,
            .code = VariableNode(variable.storage, variable.slot),
            .position = position,
            .stored = true,
            .writable = variable.writable,
            .variable = &variable};
}

Operand Computed(const Type& type, ExprPtr code, const SourcePos& position, bool constant) {
    if (!constant)
        return {.type = &type, .code = std::move(code), .position = position};

    Value value = EvaluateNow(*code, position);
    // Keeps constants that double each other from filling the memory.
    constexpr std::size_t kMaxConstantLength = 1 << 16;
    if (type.Is(Type::Kind::String) && value.AsString().size() > kMaxConstantLength)
        return {.type = &type, .code = std::move(code), .position = position};
    return ConstantOperand(type, std::move(value), position);
}

Value ConstantValue(const Operand& operand) {
    if (!operand.constant)
        throw CompileError(operand.position, "Constant expression expected");
    return EvaluateNow(*operand.code, operand.position);
}

void RequireWritable(const Operand& operand) {
    if (!operand.writable)
        throw CompileError(operand.position, "Variable expected");
}

void RequireOrdinal(const Operand& operand) {
    if (!operand.type->IsOrdinal())
        throw CompileError(operand.position, "Ordinal type expected");
}

} // namespace qx5::script
