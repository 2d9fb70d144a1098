#include "script/compiler/operators.h"

#include "script/compiler/conversions.h"
#include "script/compiler/lexer.h"
#include "script/host_object.h"
#include "script/runtime/storage_nodes.h"
#include "script/variant.h"

namespace qx5::script {
namespace {

using Kind = Type::Kind;

bool IsRelation(Operator op) {
    return op >= Operator::Equal;
}

bool IsLogical(Operator op) {
    return op == Operator::And || op == Operator::Or || op == Operator::Xor;
}

/// One use of a binary operator. Each `On…` function serves one family of operand types.
class Binary {
public:
    Binary(Operator op, Operand left, Operand right, const SourcePos& position)
        : op_(op), left_(std::move(left)), right_(std::move(right)), position_(position) {}

    Operand Compile() {
        const Type& a = *left_.type;
        const Type& b = *right_.type;
        if (op_ == Operator::In)
            return OnMembership();
        if (a.Is(Kind::Variant) || b.Is(Kind::Variant))
            return OnVariants();
        if (a.Is(Kind::Set) || b.Is(Kind::Set))
            return OnSets(a.Is(Kind::Set) ? a : b);
        if (IsRelation(op_) && CompatibleOrdinals(a, b))
            return OnOrdinalRelation();
        if (a.Is(Kind::Boolean) && b.Is(Kind::Boolean) && IsLogical(op_))
            return OnBooleans();
        if (a.Is(Kind::Integer) && b.Is(Kind::Integer) && op_ != Operator::Divide)
            return OnIntegers();
        if (a.IsNumber() && b.IsNumber() && (op_ <= Operator::Divide || IsRelation(op_)))
            return OnReals();
        if (a.IsText() && b.IsText() && (op_ == Operator::Add || IsRelation(op_)))
            return OnStrings();
        if (op_ == Operator::Equal || op_ == Operator::NotEqual)
            return OnReferences();
        Refuse();
    }

private:
    [[noreturn]] void Refuse() const {
        throw CompileError(position_, "Operator not applicable to " + left_.type->name + " and " + right_.type->name);
    }

    void CoerceBoth(const Type& type) {
        left_ = Coerce(std::move(left_), type);
        right_ = Coerce(std::move(right_), type);
    }

    Operand Result(const Type& type, ExprPtr code) const {
        return Computed(type, std::move(code), left_.position, left_.constant && right_.constant);
    }

    /// A function of the frame that hands both operands' nodes to `compute`.
    template <class Compute>
    auto Over(Compute compute) {
        return
            [a = std::move(left_.code), b = std::move(right_.code), compute](Frame& f) { return compute(*a, *b, f); };
    }

    template <class Test>
    Operand BooleanResult(Test test) {
        return Result(Builtin().boolean, OrdinalNode(Over(test)));
    }

    Operand OnOrdinalRelation() {
        return WithRelation(op_, [&]<Operator op>() {
            return BooleanResult([](const Expression& a, const Expression& b, Frame& f) {
                const std::int64_t first = a.Int(f);
                return Relate<op>(first, b.Int(f));
            });
        });
    }

    Operand OnBooleans() {
        if (op_ == Operator::And)
            return BooleanResult([](auto& a, auto& b, Frame& f) { return a.Int(f) && b.Int(f); });
        if (op_ == Operator::Or)
            return BooleanResult([](auto& a, auto& b, Frame& f) { return a.Int(f) || b.Int(f); });
        op_ = Operator::NotEqual;
        return OnOrdinalRelation();
    }

    Operand OnIntegers() {
        const bool shifts = op_ == Operator::ShiftLeft || op_ == Operator::ShiftRight;
        if (shifts && left_.type->bits <= 32)
            return OnNarrowShift();
        const Type& type = CommonNumberType(*left_.type, *right_.type);
        return WithIntOperator(op_, [&]<Operator op>() {
            return Result(type, OrdinalNode(Over([](const Expression& a, const Expression& b, Frame& f) {
                              const std::int64_t first = a.Int(f);
                              return ComputeInt<op>(first, b.Int(f));
                          })));
        });
    }

    /// Shifts within 32 bits; the result has a sign if the operand has one.
    Operand OnNarrowShift() {
        const Type& type = left_.type->Host().low < 0 ? Builtin().integer : Builtin().cardinal;
        return Result(type, OrdinalNode(Over([&type, left = op_ == Operator::ShiftLeft](auto& a, auto& b, Frame& f) {
                          const auto bits = static_cast<std::uint32_t>(a.Int(f));
                          const auto count = b.Int(f) & 31;
                          return type.Narrow(left ? bits << count : bits >> count);
                      })));
    }

    Operand OnReals() {
        const bool scales = op_ == Operator::Multiply || op_ == Operator::Divide;
        const Type& common = CommonNumberType(*left_.type, *right_.type);
        const bool plain = common.Is(Kind::Integer) || (scales && &common == &Builtin().dateTime);
        CoerceBoth(Builtin().real);
        if (IsRelation(op_)) {
            return WithRelation(op_, [&]<Operator op>() {
                return BooleanResult([](const Expression& a, const Expression& b, Frame& f) {
                    const double first = a.Real(f);
                    return Relate<op>(first, b.Real(f));
                });
            });
        }
        Operand result = WithRealOperator(op_, [&]<Operator op>() {
            return Result(Builtin().real, RealNode(Over([](const Expression& a, const Expression& b, Frame& f) {
                              const double first = a.Real(f);
                              return ComputeReal<op>(first, b.Real(f));
                          })));
        });
        return plain ? std::move(result) : Coerce(std::move(result), common);
    }

    Operand OnStrings() {
        CoerceBoth(Builtin().string);
        if (IsRelation(op_)) {
            return WithRelation(op_, [&]<Operator op>() {
                return BooleanResult([](const Expression& a, const Expression& b, Frame& f) {
                    const Value first = a.Eval(f);
                    Value scratch;
                    return Relate<op>(first.AsString(), b.Peek(f, scratch).AsString());
                });
            });
        }
        std::vector<ExprPtr> parts = ConcatNode::TakeParts(std::move(left_.code));
        parts.push_back(std::move(right_.code));
        Operand result = Result(Builtin().string, std::make_unique<ConcatNode>(std::move(parts)));
        result.head = left_.variable ? left_.variable : left_.head;
        return result;
    }

    Operand OnVariants() {
        if (IsLogical(op_) && (left_.Is(Kind::Boolean) || right_.Is(Kind::Boolean))) {
            CoerceBoth(Builtin().boolean);
            return OnBooleans();
        }
        CoerceBoth(Builtin().variant);
        if (IsRelation(op_)) {
            return WithRelation(op_, [&]<Operator op>() {
                return BooleanResult([](const Expression& a, const Expression& b, Frame& f) {
                    const Value first = a.Eval(f);
                    const std::partial_ordering order = CompareVariants(first, b.Eval(f));
                    if (order == std::partial_ordering::unordered)
                        return op == Operator::NotEqual;
                    return Relate<op>(int{order > 0}, int{order < 0});
                });
            });
        }
        return Result(Builtin().variant, ValueNode(Over([op = op_](auto& a, auto& b, Frame& f) {
                          const Value first = a.Eval(f);
                          return ComputeVariant(op, first, b.Eval(f));
                      })));
    }

    Operand OnSets(const Type& type) {
        using enum Operator;
        CoerceBoth(type);
        if (op_ == Add || op_ == Subtract || op_ == Multiply) {
            return Result(type, ValueNode(Over([op = op_](auto& a, auto& b, Frame& f) {
                              const SetBits x = a.Eval(f).AsSet();
                              const SetBits y = b.Eval(f).AsSet();
                              return Value::Set(op == Add ? x | y : op == Subtract ? x & ~y : x & y);
                          })));
        }
        if (!IsRelation(op_) || op_ == Less || op_ == Greater)
            Refuse();
        return BooleanResult([op = op_](auto& a, auto& b, Frame& f) {
            const SetBits x = a.Eval(f).AsSet();
            const SetBits y = b.Eval(f).AsSet();
            if (op == Equal || op == NotEqual)
                return (x == y) == (op == Equal);
            return (x & y) == (op == LessOrEqual ? x : y);
        });
    }

    Operand OnMembership() {
        if (right_.Is(Kind::List))
            return ApplyInList(std::move(left_), std::move(right_.items));
        if (!right_.Is(Kind::Set))
            Refuse();
        const Type& element = *right_.type->element;
        left_ = Coerce(std::move(left_), element.Is(Kind::Integer) ? Builtin().int64 : element);
        return BooleanResult([](const Expression& a, const Expression& b, Frame& f) {
            const auto member = static_cast<std::uint64_t>(a.Int(f));
            Value scratch;
            const SetBits members = b.Peek(f, scratch).AsSet();
            return member < members.size() && members[member];
        });
    }

    /// `=` and `<>` on objects, and between a dynamic array and nil.
    Operand OnReferences() {
        const auto isObject = [](const Operand& operand) { return operand.Is(Kind::Class) || operand.Is(Kind::Nil); };
        const bool equal = op_ == Operator::Equal;
        if (isObject(left_) && isObject(right_)) {
            return BooleanResult([equal](auto& a, auto& b, Frame& f) {
                const Value first = a.Eval(f);
                return (first.AsObject() == b.Eval(f).AsObject()) == equal;
            });
        }
        if (!left_.Is(Kind::DynamicArray) || !right_.Is(Kind::Nil))
            Refuse();
        return BooleanResult([equal](auto& a, auto&, Frame& f) { return a.Eval(f).Items().empty() == equal; });
    }

    Operator op_;
    Operand left_;
    Operand right_;
    SourcePos position_;
};

struct Range {
    ExprPtr first;
    ExprPtr last; ///< none for a single value
};

ExprPtr InOrdinalRanges(ExprPtr value, std::vector<Range> ranges) {
    return OrdinalNode([value = std::move(value), ranges = std::move(ranges)](Frame& frame) {
        const std::int64_t x = value->Int(frame);
        return std::ranges::any_of(ranges, [&](const Range& range) {
            const std::int64_t first = range.first->Int(frame);
            return range.last ? first <= x && x <= range.last->Int(frame) : first == x;
        });
    });
}

ExprPtr InVariantRanges(ExprPtr value, std::vector<Range> ranges) {
    return OrdinalNode([value = std::move(value), ranges = std::move(ranges)](Frame& frame) {
        const Value x = value->Eval(frame);
        return std::ranges::any_of(ranges, [&](const Range& range) {
            const std::partial_ordering order = CompareVariants(x, range.first->Eval(frame));
            return range.last ? order >= 0 && CompareVariants(x, range.last->Eval(frame)) <= 0 : order == 0;
        });
    });
}

} // namespace

Operand ApplyBinary(Operator op, Operand left, Operand right, const SourcePos& operatorPosition) {
    return Binary(op, std::move(left), std::move(right), operatorPosition).Compile();
}

Operand ApplyMinus(Operand operand, const SourcePos& position) {
    return ApplyBinary(Operator::Subtract, ConstantOperand(Builtin().integer, {}, position), std::move(operand),
                       position);
}

Operand ApplyNot(Operand operand, const SourcePos& position) {
    const Type& type = operand.type->Host();
    if (type.Is(Kind::Variant)) {
        return Computed(type, ValueNode([code = std::move(operand.code)](Frame& frame) {
                            const Value value = code->Eval(frame);
                            const bool logical = value.GetKind() == Value::Kind::Boolean;
                            return ComputeVariant(Operator::Xor, value,
                                                  logical ? Value::Boolean(true) : Value::Integer(-1));
                        }),
                        position);
    }
    if (!type.Is(Kind::Boolean) && !type.Is(Kind::Integer))
        throw CompileError(position, "Operator not applicable to " + type.name);
    ExprPtr code =
        type.Is(Kind::Boolean)
            ? OrdinalNode([a = std::move(operand.code)](Frame& f) { return !a->Int(f); })
            : OrdinalNode([a = std::move(operand.code), &type](Frame& f) { return type.Narrow(~a->Int(f)); });
    return Computed(type, std::move(code), position, operand.constant);
}

Operand ApplyIs(Operand operand, const Type& type) {
    if (!operand.Is(Kind::Class))
        throw CompileError(operand.position, "Object expected");
    return Computed(Builtin().boolean, OrdinalNode([code = std::move(operand.code), &type](Frame& frame) {
                        const Value value = code->Eval(frame);
                        return value.AsObject() && LiveObject(value).Class().InheritsFrom(type);
                    }),
                    operand.position);
}

Operand ApplyInList(Operand value, std::vector<ListItem> items) {
    const bool ordinal = value.type->IsOrdinal();
    if (!ordinal && !value.Is(Kind::String) && !value.Is(Kind::Variant))
        throw CompileError(value.position, "Ordinal type or string expected");
    const Type& itemType = value.Is(Kind::Integer) ? Builtin().int64 : *value.type;
    const auto compile = [&](Operand& operand) {
        Operand checked = Coerce(std::move(operand), itemType);
        return ordinal ? std::move(checked.code) : Coerce(std::move(checked), Builtin().variant).code;
    };

    std::vector<Range> ranges;
    for (ListItem& item : items)
        ranges.push_back({compile(item.first), item.last ? compile(*item.last) : nullptr});
    const SourcePos position = value.position;
    return Computed(Builtin().boolean, (ordinal ? InOrdinalRanges : InVariantRanges)(compile(value), std::move(ranges)),
                    position);
}

const Type& CommonNumberType(const Type& a, const Type& b) {
    const BuiltinTypes& types = Builtin();
    if (a.Is(Kind::Integer) && b.Is(Kind::Integer))
        return a.bits > 32 || b.bits > 32 ? types.int64 : types.computed;
    const auto either = [&](const Type& type) { return &a == &type || &b == &type; };
    if (either(types.currency))
        return types.currency;
    return either(types.dateTime) && &a != &b ? types.dateTime : types.real;
}

} // namespace qx5::script
