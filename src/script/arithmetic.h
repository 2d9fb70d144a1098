#pragma once

#include "script/value.h"

// Arithmetic that is defined for every operand: integers wrap, and what has no result raises.

namespace qx5::script {

enum class Operator {
    Add,
    Subtract,
    Multiply,
    Divide,
    IntDivide,
    Modulo,
    And,
    Or,
    Xor,
    ShiftLeft,
    ShiftRight,
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    In,
};

[[noreturn]] void RaiseDivisionByZero();

template <Operator op>
std::int64_t ComputeInt(std::int64_t a, std::int64_t b) {
    const auto x = static_cast<std::uint64_t>(a);
    const auto y = static_cast<std::uint64_t>(b);
    if ((op == Operator::IntDivide || op == Operator::Modulo) && b == 0)
        RaiseDivisionByZero();
    switch (op) {
    case Operator::Add: return static_cast<std::int64_t>(x + y);
    case Operator::Subtract: return static_cast<std::int64_t>(x - y);
    case Operator::Multiply: return static_cast<std::int64_t>(x * y);
    case Operator::IntDivide: return b == -1 ? static_cast<std::int64_t>(0 - x) : a / b;
    case Operator::Modulo: return b == -1 ? 0 : a % b;
    case Operator::And: return a & b;
    case Operator::Or: return a | b;
    case Operator::Xor: return a ^ b;
    case Operator::ShiftLeft: return static_cast<std::int64_t>(x << (y & 63));
    default: return static_cast<std::int64_t>(x >> (y & 63));
    }
}

template <Operator op>
double ComputeReal(double a, double b) {
    if (op == Operator::Divide && b == 0)
        RaiseDivisionByZero();
    switch (op) {
    case Operator::Add: return a + b;
    case Operator::Subtract: return a - b;
    case Operator::Multiply: return a * b;
    default: return a / b;
    }
}

template <Operator op, class T>
bool Relate(const T& a, const T& b) {
    if constexpr (op == Operator::Equal)
        return a == b;
    else if constexpr (op == Operator::NotEqual)
        return a != b;
    else if constexpr (op == Operator::Less)
        return a < b;
    else if constexpr (op == Operator::LessOrEqual)
        return a <= b;
    else if constexpr (op == Operator::Greater)
        return a > b;
    else
        return a >= b;
}

/// Calls `action.operator()<op>()` for the one of `candidates` that is `op`; the last serves for any other.
template <Operator candidate, Operator... candidates, class Action>
auto WithOperator(Operator op, Action&& action) {
    if constexpr (sizeof...(candidates) > 0) {
        if (op != candidate)
            return WithOperator<candidates...>(op, action);
    }
    return action.template operator()<candidate>();
}

template <class Action>
auto WithIntOperator(Operator op, Action&& action) {
    using enum Operator;
    return WithOperator<Add, Subtract, Multiply, IntDivide, Modulo, And, Or, Xor, ShiftLeft, ShiftRight>(op, action);
}

template <class Action>
auto WithRealOperator(Operator op, Action&& action) {
    using enum Operator;
    return WithOperator<Add, Subtract, Multiply, Divide>(op, action);
}

template <class Action>
auto WithRelation(Operator op, Action&& action) {
    using enum Operator;
    return WithOperator<Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual>(op, action);
}

/// A whole real number as an integer; raises when it does not fit.
std::int64_t ToInteger(double whole);
/// The nearest integer; a half goes to the even one.
std::int64_t RoundToInteger(double number);

/// An operator other than a relation on two variants. Null makes the result Null.
Value ComputeVariant(Operator op, const Value& a, const Value& b);

} // namespace qx5::script
