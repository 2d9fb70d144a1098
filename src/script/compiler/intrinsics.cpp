/*
 * Compiles calls of built-in functions into operands. FindIntrinsic looks a name up in the table
 * at the end, and the parser then calls the entry's `compile` with arguments whose number it has
 * already checked, so the functions test only for optional ones. They move the code of the
 * arguments into new nodes or lambdas, so it can be used just once. Types and writability are
 * checked while compiling; lengths and set members that are known only at run time are checked
 * inside the lambdas.
 */
#include "script/compiler/intrinsics.h"

#include "foundation/numbers.h"
#include "script/compiler/conversions.h"
#include "script/compiler/lexer.h"
#include "script/compiler/operators.h"
#include "script/number_text.h"
#include "script/runtime/machine.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qx5::script {
namespace {

using Kind = Type::Kind;

// An argument left out becomes a constant, so the lambdas need no case for it.
ExprPtr IntArgument(IntrinsicCall& call, std::size_t index, std::int64_t absent = 0) {
    if (index >= call.arguments.size())
        return ConstantOperand(Builtin().int64, Value::Integer(absent), call.position).code;
    return Coerce(std::move(call.arguments[index]), Builtin().int64).code;
}

/// The first argument, as a string unless it is an array.
Operand Sequence(IntrinsicCall& call) {
    // The argument is moved from, so the caller must go on with the returned operand.
    Operand& argument = call.arguments[0];
    return argument.type->IsArray() ? std::move(argument) : Coerce(std::move(argument), Builtin().string);
}

// For calls that have an effect but no value: the type is `none`, and nothing happens until `act`
// runs on a frame.
template <class Act>
Operand Action(const IntrinsicCall& call, Act act) {
    return Computed(Builtin().none, ActionNode(std::move(act)), call.position);
}

Operand Length(IntrinsicCall& call) {
    Operand sequence = Sequence(call);
    // A static array has its length in its type: the bounds 5..9 give 9 - 5 + 1 = 5. The
    // argument's code is dropped and never runs.
    if (const Type* index = sequence.type->index)
        return ConstantOperand(Builtin().integer, Value::Integer(index->high - index->low + 1), call.position);
    ExprPtr code = OrdinalNode([code = std::move(sequence.code), isArray = sequence.type->IsArray()](Frame& frame) {
        // Has to outlive the reference from Peek, which may refer to it.
        Value scratch;
        const Value& value = code->Peek(frame, scratch);
        return isArray ? std::ssize(value.Items()) : std::ssize(value.AsString());
    });
    // The length of a constant string is itself a constant.
    return Computed(Builtin().integer, std::move(code), call.position, sequence.constant);
}

/// `Low` and `High`
template <bool high>
Operand Bound(IntrinsicCall& call) {
    const Operand& argument = call.arguments[0];
    // A static array is judged by its index type, and any other argument by its own type.
    const Type& type = argument.type->index ? *argument.type->index : *argument.type;
    // The answer comes from the type alone, so an argument that is an expression is not evaluated.
    if (type.IsOrdinal())
        return ConstantOperand(type.Host(), Value::Integer(high ? type.high : type.low), call.position);
    // Strings and dynamic arrays have bounds only as values, so the bare name of such a type is
    // refused.
    if (argument.NamesType() || (!type.Is(Kind::DynamicArray) && !type.Is(Kind::String)))
        throw CompileError(argument.position, "Ordinal type or array expected");

    // Strings count from 1 and dynamic arrays from 0, and the flag itself serves as that number.
    const bool isString = type.Is(Kind::String);
    if (!high)
        return ConstantOperand(Builtin().integer, Value::Integer(isString), call.position);
    // What the length exceeds the last index by: 1 for an array and 0 for a string. Three items
    // give 3 - 1 = 2, three characters give 3 - 0 = 3, and an empty array gives -1.
    Operand excess = ConstantOperand(Builtin().integer, Value::Integer(!isString), call.position);
    return ApplyBinary(Operator::Subtract, Length(call), std::move(excess), call.position);
}

// Sets the length of `array` and, for each further entry in `lengths`, that of the arrays inside
// it. `lengths` must not be empty, and `type` must be a dynamic array for as many levels as there
// are lengths.
void Resize(Value& array, const Type& type, std::span<const std::int64_t> lengths, std::int64_t budget) {
    const std::int64_t length = lengths.front();
    if (length < 0)
        throw ScriptError(Fault::OutOfRange, "Negative array length");
    // Dividing the budget avoids a product that could overflow. With a budget of 16777216 and 4
    // cells an item, up to 4194304 items pass.
    if (length > budget / type.element->cells)
        throw ScriptError(Fault::OutOfMemory, "Out of memory");

    std::vector<Value>& items = array.OwnItems();
    // Items below the old size keep their values. When the array shrinks, `next` is already past
    // the end and the loop does nothing.
    std::size_t next = items.size();
    items.resize(static_cast<std::size_t>(length));
    for (; next < items.size(); ++next)
        items[next] = type.element->DefaultValue();
    // Old rows are resized as well as new ones, and each gets an equal share of the budget. For
    // 1000 rows that is 16777216 / 1000 = 16777. A length of 0 leaves no items, so the division by
    // it is not reached.
    if (lengths.size() > 1) {
        for (Value& item : items)
            Resize(item, *type.element, lengths.subspan(1), budget / length);
    }
}

Operand SetLength(IntrinsicCall& call) {
    Operand& target = call.arguments[0];
    RequireWritable(target);
    if (target.Is(Kind::String) && call.arguments.size() == 2) {
        return Action(call, [text = std::move(target.code), length = IntArgument(call, 1)](Frame& frame) {
            // Evaluated before Place, so that no reference to the string is held while the
            // argument's code runs.
            const std::size_t size = CheckedLength(length->Int(frame));
            text->Place(frame).OwnString().resize(size);
        });
    }

    std::vector<ExprPtr> lengths;
    // Goes one element type deeper for each length, so `SetLength(a, 2, 3)` needs a dynamic array
    // of dynamic arrays. A string gets this far only with more than one length, and is refused.
    for (const Type* level = target.type; lengths.size() + 1 < call.arguments.size(); level = level->element) {
        if (!level->Is(Kind::DynamicArray))
            throw CompileError(target.position, "String or dynamic array expected");
        lengths.push_back(IntArgument(call, lengths.size() + 1));
    }
    return Action(call,
                  [array = std::move(target.code), type = target.type, lengths = std::move(lengths)](Frame& frame) {
                      constexpr std::int64_t kMaxValues = 1 << 24;
                      std::vector<std::int64_t> sizes;
                      // All lengths are evaluated before the array is touched, so an error in a
                      // later one leaves it unchanged.
                      for (const ExprPtr& length : lengths)
                          sizes.push_back(length->Int(frame));
                      Resize(array->Place(frame), *type, sizes, kMaxValues);
                  });
}

Operand Copy(IntrinsicCall& call) {
    Operand source = Sequence(call);
    // The result has the type of the source, and the length of a static array is fixed by its
    // type, so a shorter copy would not fit it.
    if (source.Is(Kind::StaticArray))
        throw CompileError(source.position, "String or dynamic array expected");
    // An absent index of 0 is raised to the first position, and an absent count reaches to the
    // end. `Copy(s)` therefore gives the whole text.
    ExprPtr code = ValueNode([code = std::move(source.code), isArray = source.type->IsArray(),
                              index = IntArgument(call, 1), count = IntArgument(call, 2, INT64_MAX)](Frame& frame) {
        const Value whole = code->Eval(frame);
        const std::int64_t size = isArray ? std::ssize(whole.Items()) : std::ssize(whole.AsString());
        const std::int64_t low = isArray ? 0 : 1;
        // `start` counts from 0 and stays within 0 to `size`. `Copy('hello', 2, 3)` has size 5 and
        // low 1, so start is 1, length is min(3, 5 - 1) = 3, and the result is 'ell'. An index
        // that is too small is moved to the beginning without shortening the count, and one past
        // the end gives an empty result.
        const std::int64_t start = std::clamp(index->Int(frame), low, size + low) - low;
        const auto length = static_cast<std::size_t>(std::clamp<std::int64_t>(count->Int(frame), 0, size - start));
        if (isArray)
            return Value::Array(CloneItems(whole.Items().subspan(static_cast<std::size_t>(start), length)));
        return Value::String(AnsiString(whole.AsString().substr(static_cast<std::size_t>(start), length)));
    });
    return Computed(*source.type, std::move(code), call.position);
}

Operand Concat(IntrinsicCall& call) {
    Operand text = Coerce(std::move(call.arguments[0]), Builtin().string);
    for (Operand& next : std::span(call.arguments).subspan(1))
        text = ApplyBinary(Operator::Add, std::move(text), Coerce(std::move(next), Builtin().string), call.position);
    // With a single argument the loop adds nothing, and the operand could still be the variable
    // itself. Clearing the flags makes `Concat(s)` a plain value that cannot be assigned to.
    text.stored = text.writable = false;
    return text;
}

Operand Ord(IntrinsicCall& call) {
    Operand& argument = call.arguments[0];
    RequireOrdinal(argument);
    // An integer keeps its host type, so an `int64` is not cut down; other ordinals become
    // `integer`.
    const Type& type = argument.Is(Kind::Integer) ? argument.type->Host() : Builtin().integer;
    return Cast(std::move(argument), type);
}

Operand Chr(IntrinsicCall& call) {
    return Cast(Coerce(std::move(call.arguments[0]), Builtin().integer), Builtin().character);
}

/// Known to the compiler for speed alone: joined to a text, the digits need no string of their own.
Operand IntToStr(IntrinsicCall& call) {
    // Eval makes a string for ordinary use, while AppendTo writes the digits straight to the end
    // of a text being joined. Both must produce the same characters.
    struct Digits final : Expression {
        explicit Digits(ExprPtr operand) : number(std::move(operand)) {}
        Value Eval(Frame& frame) const override { return Value::String(IntToAnsi(number->Int(frame))); }
        void AppendTo(Frame& frame, AnsiString& text) const override {
            // Just enough for the longest case, -9223372036854775808, with 19 digits and a sign.
            // No room is needed for a terminator, as `to_chars` writes none.
            char digits[20];
            const char* end = std::to_chars(digits, std::end(digits), number->Int(frame)).ptr;
            for (const char* digit = digits; digit != end; ++digit)
                text.push_back(*digit);
        }
        ExprPtr number;
    };
    return Computed(Builtin().string, std::make_unique<Digits>(IntArgument(call, 0)), call.position);
}

/// `Succ` and `Pred`
template <Operator op>
Operand Neighbour(IntrinsicCall& call) {
    Operand& argument = call.arguments[0];
    RequireOrdinal(argument);
    // The result has the host type, so the neighbour of a subrange's last value may lie outside
    // the subrange. The sum is done in `int64` and cast back at the end.
    const Type& type = argument.type->Host();
    Operand one = ConstantOperand(Builtin().integer, Value::Integer(1), call.position);
    return Cast(ApplyBinary(op, Cast(std::move(argument), Builtin().int64), std::move(one), call.position), type);
}

/// `Inc` and `Dec`
template <Operator op>
Operand Step(IntrinsicCall& call) {
    Operand& target = call.arguments[0];
    RequireWritable(target);
    RequireOrdinal(target);
    // The step is 1 if left out.
    return Action(call,
                  [code = std::move(target.code), type = target.type, step = IntArgument(call, 1, 1)](Frame& frame) {
                      // The step may be a call that changes the variable, so it runs first and the
                      // old value is read after it.
                      const std::int64_t amount = step->Int(frame);
                      Value& variable = code->Place(frame);
                      // Narrow brings the result back to what the variable's own type can hold.
                      variable.SetInt(type->Narrow(ComputeInt<op>(variable.AsInt(), amount)));
                  });
}

/// `Include` and `Exclude`
template <bool present>
Operand SetMember(IntrinsicCall& call) {
    Operand& target = call.arguments[0];
    RequireWritable(target);
    if (!target.Is(Kind::Set))
        throw CompileError(target.position, "Set expected");
    // Converted to the element type of the set, so a member of another type is refused while
    // compiling.
    ExprPtr member = Coerce(std::move(call.arguments[1]), *target.type->element).code;
    return Action(call, [code = std::move(target.code), member = std::move(member)](Frame& frame) {
        // The member is checked before the variable is touched, so a failure leaves the set as it
        // was.
        const std::size_t bit = CheckedSetMember(member->Int(frame));
        Value& variable = code->Place(frame);
        variable = Value::Set(variable.AsSet().set(bit, present));
    });
}

/// A function of one or two numbers whose result is an integer if the arguments are.
template <class Compute>
Operand Numeric(IntrinsicCall& call, Compute compute) {
    bool constant = true;
    for (Operand& argument : call.arguments) {
        // An argument that is not a number, such as a variant, has to convert to a real, and this
        // makes the whole result real.
        if (!argument.type->IsNumber())
            argument = Coerce(std::move(argument), Builtin().real);
        constant = constant && argument.constant;
    }
    // With one argument, front and back are the same operand. With two, an integer beside a real
    // is converted, so `compute` gets two values of one type.
    const Type& type = CommonNumberType(*call.arguments.front().type, *call.arguments.back().type);
    ExprPtr a = Coerce(std::move(call.arguments[0]), type).code;
    ExprPtr b = call.arguments.size() > 1 ? Coerce(std::move(call.arguments[1]), type).code : nullptr;
    // Moves `a` and `b` into the lambda, so it may be called only once; the conditional below runs
    // just one of its branches. Without a second argument `compute` gets the first value twice,
    // and `Sqr(5)` is 5 * 5 = 25 with its argument evaluated once.
    const auto over = [&](auto read) {
        return [a = std::move(a), b = std::move(b), read, compute](Frame& frame) {
            const auto first = ((*a).*read)(frame);
            return compute(first, b ? ((*b).*read)(frame) : first);
        };
    };
    ExprPtr code = type.Is(Kind::Integer) ? OrdinalNode(over(&Expression::Int)) : RealNode(over(&Expression::Real));
    return Computed(type, std::move(code), call.position, constant);
}

// Integers go through ComputeInt, because overflow in a plain signed product is undefined in C++.
template <class T>
T Product(T a, T b) {
    if constexpr (std::is_integral_v<T>)
        return ComputeInt<Operator::Multiply>(a, b);
    else
        return a * b;
}

Operand Abs(IntrinsicCall& call) {
    // `T` is named because -1 is an `int` and would clash with a 64-bit `a` in deduction. Negation
    // goes through Product, since the smallest integer has no positive counterpart.
    return Numeric(call, []<class T>(T a, T) { return a < 0 ? Product<T>(a, -1) : a; });
}

Operand Sqr(IntrinsicCall& call) {
    return Numeric(call, [](auto a, auto b) { return Product(a, b); });
}

Operand Min(IntrinsicCall& call) {
    return Numeric(call, [](auto a, auto b) { return std::min(a, b); });
}

Operand Max(IntrinsicCall& call) {
    return Numeric(call, [](auto a, auto b) { return std::max(a, b); });
}

Operand Assigned(IntrinsicCall& call) {
    // ApplyBinary decides which types can be compared with `nil`, so there is no check of its own
    // here.
    return ApplyBinary(Operator::NotEqual, std::move(call.arguments[0]),
                       ConstantOperand(Builtin().nil, {}, call.position), call.position);
}

Operand FreeAndNil(IntrinsicCall& call) {
    Operand& target = call.arguments[0];
    RequireWritable(target);
    if (!target.Is(Kind::Class))
        throw CompileError(target.position, "Object expected");
    return Action(call, [code = std::move(target.code)](Frame& frame) {
        // The variable is emptied before the object is freed, so code that runs during the freeing
        // already finds it without the object.
        frame.machine.FreeObject(std::exchange(code->Place(frame), {}));
    });
}

/// The place, from 1, of the first character that cannot belong to a number.
std::int64_t FirstBadPlace(AnsiView text, bool integer) {
    // Leading blanks and signs are skipped, and a text of nothing else starts at its end. '12x4'
    // gives place 3. If each character could belong to a number and the text still failed, the
    // place is one past the end, so an empty text gives 1.
    const std::size_t start = std::min(text.find_first_not_of(" +-"), text.size());
    const std::size_t bad = text.find_first_not_of(integer ? "0123456789" : "0123456789.eE+-", start);
    return static_cast<std::int64_t>(std::min(bad, text.size())) + 1;
}

/// `Val(text, number, code)`
Operand Val(IntrinsicCall& call) {
    Operand& target = call.arguments[1];
    RequireWritable(target);
    if (!target.type->IsNumber())
        throw CompileError(target.position, "Integer or real variable expected");
    ExprPtr text = Coerce(std::move(call.arguments[0]), Builtin().string).code;
    // Treated like a `var` parameter of type integer, so the same rules apply as in a call of a
    // script routine, and the lambda can reach the variable through Target.
    ExprPtr code =
        PassArgument(std::move(call.arguments[2]), {.type = &Builtin().integer, .mode = Parameter::Mode::Var});
    return Action(call, [text = std::move(text), number = std::move(target.code), type = target.type,
                         code = std::move(code)](Frame& frame) {
        // A copy of the text is kept, as storing the number could change the variable it came
        // from, and it is needed again for the error place.
        const Value source = text->Eval(frame);
        const bool integer = type->Is(Kind::Integer);
        // At most one of `whole` and `real` is ever set, depending on the type of the target.
        const std::optional<std::int64_t> whole = integer ? TryStrToInt64(source.AsString()) : std::nullopt;
        const std::optional<double> real = integer ? std::nullopt : ParseReal(source.AsString());
        // A text that is not a number stores 0, so the old value does not survive a failure.
        number->Place(frame) =
            integer ? Value::Integer(type->Narrow(whole.value_or(0))) : Value::Real(type->Round(real.value_or(0)));
        // Tests whether a value is present and not what it is, so the text '0' counts as a success
        // and gives code 0.
        code->Eval(frame).Target().SetInt(whole || real ? 0 : FirstBadPlace(source.AsString(), integer));
    });
}

// An upper limit on the arguments of `Concat` and `SetLength`; for the latter it includes the
// target, which leaves 99 lengths.
constexpr std::size_t kMany = 100;

// An entry has the key, the least and greatest number of arguments, the function and, for `High`
// and `Low`, the flag that allows a type name. The limits must suit what the function indexes, as
// it does not check them again. Some names share a function: `SETARRAYLENGTH` is SetLength held to
// a single length.
constexpr Intrinsic kIntrinsics[] = {
    {"ABS", 1, 1, Abs},
    {"ASSIGNED", 1, 1, Assigned},
    {"CHR", 1, 1, Chr},
    {"CONCAT", 1, kMany, Concat},
    {"COPY", 1, 3, Copy},
    {"DEC", 1, 2, Step<Operator::Subtract>},
    {"EXCLUDE", 2, 2, SetMember<false>},
    {"FREEANDNIL", 1, 1, FreeAndNil},
    {"GETARRAYLENGTH", 1, 1, Length},
    {"HIGH", 1, 1, Bound<true>, true},
    {"INC", 1, 2, Step<Operator::Add>},
    {"INCLUDE", 2, 2, SetMember<true>},
    {"INTTOSTR", 1, 1, IntToStr},
    {"LENGTH", 1, 1, Length},
    {"LOW", 1, 1, Bound<false>, true},
    {"MAX", 2, 2, Max},
    {"MIN", 2, 2, Min},
    {"ORD", 1, 1, Ord},
    {"PRED", 1, 1, Neighbour<Operator::Subtract>},
    {"SETARRAYLENGTH", 2, 2, SetLength},
    {"SETLENGTH", 2, kMany, SetLength},
    {"SQR", 1, 1, Sqr},
    {"SUCC", 1, 1, Neighbour<Operator::Add>},
    {"VAL", 3, 3, Val},
};

} // namespace

// The key must be in capitals like the table. The result points into a constant table and stays
// valid; null means that the name is no intrinsic.
const Intrinsic* FindIntrinsic(std::string_view key) {
    const auto* found = std::ranges::find(kIntrinsics, key, &Intrinsic::key);
    return found == std::end(kIntrinsics) ? nullptr : found;
}

} // namespace qx5::script
