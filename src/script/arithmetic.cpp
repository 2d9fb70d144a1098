#include "script/arithmetic.h"

#include "script/error.h"
#include "script/type.h"
#include "script/variant.h"

#include <cmath>

namespace qx5::script {
namespace {

using Kind = Value::Kind;

bool IsText(const Value& variant) {
    return variant.GetKind() == Kind::String || variant.GetKind() == Kind::Empty;
}

Value ComputeIntegers(Operator op, std::int64_t a, std::int64_t b) {
    return Value::Integer(WithIntOperator(op, [&]<Operator chosen>() { return ComputeInt<chosen>(a, b); }));
}

Value ComputeNumbers(Operator op, const Value& a, const Value& b) {
    if (op != Operator::Divide && a.GetKind() == Kind::Integer && b.GetKind() == Kind::Integer)
        return ComputeIntegers(op, a.AsInt(), b.AsInt());

    const double result = WithRealOperator(
        op, [&]<Operator chosen>() { return ComputeReal<chosen>(VariantToReal(a), VariantToReal(b)); });
    const bool movesDate = (op == Operator::Add || op == Operator::Subtract) &&
                           (a.GetKind() == Kind::DateTime) != (b.GetKind() == Kind::DateTime);
    if (movesDate)
        return Value::Real(result, Kind::DateTime);
    if (a.GetKind() == Kind::Currency || b.GetKind() == Kind::Currency)
        return Value::Real(Builtin().currency.Round(result), Kind::Currency);
    return Value::Real(result);
}

} // namespace

void RaiseDivisionByZero() {
    throw ScriptError(Fault::DivideByZero, "Division by zero");
}

std::int64_t ToInteger(double whole) {
    if (!(whole >= -0x1p63 && whole < 0x1p63))
        throw ScriptError(Fault::MathError, "Invalid floating point operation");
    return static_cast<std::int64_t>(whole);
}

std::int64_t RoundToInteger(double number) {
    return ToInteger(std::nearbyint(number));
}

Value ComputeVariant(Operator op, const Value& a, const Value& b) {
    if (a.GetKind() == Kind::Null || b.GetKind() == Kind::Null)
        return Value::Null();
    if (op == Operator::Add && IsText(a) && IsText(b)) {
        CheckedLength(std::ssize(a.AsString()) + std::ssize(b.AsString()));
        return Value::String(AnsiString(a.AsString()).append(b.AsString()));
    }
    if (op <= Operator::Divide)
        return ComputeNumbers(op, VariantToNumber(a), VariantToNumber(b));

    const bool logical = op >= Operator::And && op <= Operator::Xor;
    if (logical && (a.GetKind() == Kind::Boolean || b.GetKind() == Kind::Boolean))
        return Value::Boolean(ComputeIntegers(op, VariantToBool(a), VariantToBool(b)).AsBool());
    return ComputeIntegers(op, VariantToInt(a), VariantToInt(b));
}

} // namespace qx5::script
