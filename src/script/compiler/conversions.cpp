/*
 * Turns a parsed operand into one that yields a value of a required type, choosing the conversion
 * at compile time and wrapping the operand's node in another that does the work at run time.
 * Coerce holds the rules of assignment and hands over to a helper by the kinds of source and
 * target; Cast, PassArgument and Assignment add what their own place needs. The helpers move the
 * code out of the operand they are given, so callers go on with the returned one. Several nodes
 * keep references to types, which must therefore outlive the compiled script.
 */
#include "script/compiler/conversions.h"

#include "script/compiler/lexer.h"
#include "script/host_object.h"
#include "script/runtime/storage_nodes.h"
#include "script/variant.h"

namespace qx5::script {
namespace {

using Kind = Type::Kind;

[[noreturn]] void Mismatch(const Operand& operand, const Type& target) {
    throw CompileError(operand.position, "Type mismatch: " + target.name + " expected, found " + operand.type->name);
}

/// The operand's code inside the node that `wrap` makes of it.
template <class Wrap>
Operand Converted(Operand& operand, const Type& target, Wrap wrap) {
    // The constant flag is handed on, so a converted constant still counts as one. The head is
    // not, in contrast to Retyped.
    return Computed(target, wrap(std::move(operand.code)), operand.position, operand.constant);
}

template <class Convert>
Operand ConvertedValue(Operand& operand, const Type& target, Convert convert) {
    return Converted(operand, target, [&](ExprPtr code) {
        return ValueNode([code = std::move(code), convert](Frame& frame) { return convert(code->Eval(frame)); });
    });
}

/// The same value under another type.
Operand Retyped(Operand& operand, const Type& target) {
    // No node is added, so this fits only types that represent the value alike. The head survives
    // because Assignment compares it with the target variable.
    return {.type = &target,
            .code = std::move(operand.code),
            .position = operand.position,
            .constant = operand.constant,
            .head = operand.head};
}

Operand ToOrdinal(Operand& operand, const Type& target) {
    const Type& from = operand.type->Host();
    const Type& to = target.Host();
    // No code is needed when the hosts match or an integer target covers the whole source range:
    // 0..255 into -32768..32767 is retyped, the reverse is narrowed.
    if (&from == &to || (to.Is(Kind::Integer) && !from.Is(Kind::Enum) && from.low >= to.low && from.high <= to.high))
        return Retyped(operand, target);
    return Converted(operand, target, [&](ExprPtr code) {
        // Keeps the low 32 bits, so 2147483648 becomes -2147483648.
        if (&to == &Builtin().integer)
            return OrdinalNode([code = std::move(code)](Frame& f) { return static_cast<std::int32_t>(code->Int(f)); });
        return OrdinalNode([code = std::move(code), &to](Frame& f) { return to.Narrow(code->Int(f)); });
    });
}

// Works in two steps: an integer first becomes the built-in real, then any other real type applies
// its own rounding. Integers beyond 2^53 may lose their last digits: 9007199254740993 turns into
// 9007199254740992.
Operand ToReal(Operand& operand, const Type& target) {
    if (operand.Is(Kind::Integer)) {
        operand = Converted(operand, Builtin().real, [](ExprPtr code) {
            return RealNode([code = std::move(code)](Frame& f) { return static_cast<double>(code->Int(f)); });
        });
    }
    if (SameType(target, Builtin().real))
        return Retyped(operand, target);
    return Converted(operand, target, [&](ExprPtr code) {
        return RealNode([code = std::move(code), &target](Frame& f) { return target.Round(code->Real(f)); });
    });
}

/// A character as a string; joining it to a text needs no string of its own.
class CharAsString final : public Expression {
public:
    explicit CharAsString(ExprPtr character) : character_(std::move(character)) {}
    Value Eval(Frame& frame) const override { return Value::String(AnsiString(1, Character(frame))); }
    void AppendTo(Frame& frame, AnsiString& text) const override { text += Character(frame); }

private:
    // Characters travel as integers from 0 to 255; the cast restores the byte, whether or not char
    // is signed.
    char Character(Frame& frame) const { return static_cast<char>(character_->Int(frame)); }

    ExprPtr character_;
};

// Once in a variant the value has lost its declared type, so this tag is what still marks it as
// currency or a date.
Value::Kind VariantKindOf(const Type& type) {
    switch (type.realKind) {
    case Type::RealKind::Currency: return Value::Kind::Currency;
    case Type::RealKind::DateTime: return Value::Kind::DateTime;
    default: return Value::Kind::Real;
    }
}

// Rebuilds the value with a kind of its own, since ordinals share one integer form and a variant
// cannot ask the declared type. Enumerations become plain integers; classes, sets and arrays are
// refused.
Operand ToVariant(Operand& operand, const Type& target) {
    switch (operand.type->kind) {
    case Kind::Integer:
    case Kind::Enum: return ConvertedValue(operand, target, [](const Value& v) { return Value::Integer(v.AsInt()); });
    case Kind::Boolean:
        return ConvertedValue(operand, target, [](const Value& v) { return Value::Boolean(v.AsBool()); });
    case Kind::Real:
        return ConvertedValue(operand, target, [kind = VariantKindOf(*operand.type)](const Value& v) {
            return Value::Real(v.AsReal(), kind);
        });
    // Without this step 'a' would be stored as the number 97 instead of a text.
    case Kind::Char: operand = Coerce(std::move(operand), Builtin().string); [[fallthrough]];
    case Kind::String:
        // A string slot may still hold the empty value it started with, so an empty text is
        // rebuilt to give the variant the String kind.
        return ConvertedValue(operand, target,
                              [](const Value& v) { return v.AsString().empty() ? Value::String({}) : v; });
    default: Mismatch(operand, target);
    }
}

Value VariantToType(const Value& variant, const Type& type) {
    switch (type.kind) {
    case Kind::Boolean: return Value::Boolean(VariantToBool(variant));
    // The unsigned step keeps codes above 127 positive: byte 0xE9 becomes 233, not -23.
    case Kind::Char: return Value::Integer(static_cast<unsigned char>(VariantToString(variant)[0]));
    case Kind::String:
        return variant.GetKind() == Value::Kind::String ? variant : Value::String(VariantToString(variant));
    case Kind::Real:
        return Value::Real(type.realKind == Type::RealKind::DateTime ? VariantToDate(variant)
                                                                     : type.Round(VariantToReal(variant)));
    default: return Value::Integer(type.Narrow(VariantToInt(variant)));
    }
}

// Each item becomes a pair of bounds, with a null second one for a single member. The set is
// constant if every bound is, which includes the empty list.
Operand ListToSet(Operand& list, const Type& target) {
    std::vector<std::pair<ExprPtr, ExprPtr>> ranges;
    bool constant = true;
    const auto bound = [&](Operand& item) {
        constant = constant && item.constant;
        // Integer bounds stay 64 bits wide so that CheckedSetMember sees the real number;
        // narrowing to the element type first could turn 300 into an ordinary member such as 44.
        return Coerce(std::move(item), target.element->Is(Kind::Integer) ? Builtin().int64 : *target.element).code;
    };
    for (ListItem& item : list.items) {
        ExprPtr first = bound(item.first);
        ranges.emplace_back(std::move(first), item.last ? bound(*item.last) : nullptr);
    }

    ExprPtr code = ValueNode([ranges = std::move(ranges)](Frame& frame) {
        SetBits members;
        for (const auto& [first, last] : ranges) {
            const std::int64_t from = first->Int(frame);
            const std::int64_t to = last ? last->Int(frame) : from;
            // Both ends belong to the range: 3..5 adds 3, 4 and 5, while 5..3 adds nothing.
            for (std::int64_t i = from; i <= to; ++i)
                members.set(CheckedSetMember(i));
        }
        return Value::Set(members);
    });
    return Computed(target, std::move(code), list.position, constant);
}

Operand ListToArray(Operand& list, const Type& target) {
    // A type with an index fixes the count: 1..3 asks for 3 - 1 + 1 = 3 elements. Without an index
    // any number will do.
    if (target.index && std::ssize(list.items) != target.index->high - target.index->low + 1)
        throw CompileError(list.position, "The number of elements differs from the declaration");
    std::vector<ExprPtr> elements;
    for (ListItem& item : list.items) {
        if (item.last)
            throw CompileError(item.last->position, "A range is only allowed in a set");
        elements.push_back(Coerce(std::move(item.first), *target.element).code);
    }

    // Each evaluation builds a new array from cloned elements, so later changes to it do not reach
    // the variables they came from.
    ExprPtr code = ValueNode([elements = std::move(elements), block = target.IsBlock()](Frame& frame) {
        std::vector<Value> items;
        items.reserve(elements.size());
        for (const ExprPtr& element : elements)
            items.push_back(element->Eval(frame).Clone());
        return block ? Value::Block(std::move(items)) : Value::Array(std::move(items));
    });
    return Computed(target, std::move(code), list.position);
}

Value CopyAsArray(const Value& array) {
    return Value::Array(CloneItems(array.Items()));
}

// The declared class tells only the ancestor, so the object's actual class is tested when the
// script runs. Nil passes untested.
Operand Downcast(Operand& operand, const Type& target) {
    return ConvertedValue(operand, target, [&target](const Value& value) {
        if (value.AsObject() && !LiveObject(value).Class().InheritsFrom(target))
            throw ScriptError(Fault::TypeMismatch, "Invalid class typecast");
        return value;
    });
}

} // namespace

Operand Coerce(Operand operand, const Type& target) {
    const Type& source = *operand.type;
    // Lists are handled before the test for missing code, because their content is in the items.
    if (source.Is(Kind::List) && target.Is(Kind::Set))
        return ListToSet(operand, target);
    if (source.Is(Kind::List) && target.IsArray())
        return ListToArray(operand, target);
    if (!operand.code || source.Is(Kind::Void))
        Mismatch(operand, target);

    // Has to precede the Variant case below, as ToVariant refuses a source that is itself a
    // Variant.
    if (&source == &target)
        return operand;
    if (CompatibleOrdinals(source, target))
        return ToOrdinal(operand, target);
    if (source.IsNumber() && target.Is(Kind::Real))
        return ToReal(operand, target);
    if (source.Is(Kind::Char) && target.Is(Kind::String))
        return Converted(operand, target, [](ExprPtr code) { return std::make_unique<CharAsString>(std::move(code)); });
    if (target.Is(Kind::Variant))
        return ToVariant(operand, target);
    if (source.Is(Kind::Variant) && (target.IsOrdinal() || target.Is(Kind::Real) || target.Is(Kind::String)))
        return ConvertedValue(operand, target, [&target](const Value& value) { return VariantToType(value, target); });
    if (source.Is(Kind::StaticArray) && target.open && SameType(*source.element, *target.element)) {
        // Converted would pass the flag on, but this conversion makes a new array at each
        // evaluation.
        operand.constant = false;
        return ConvertedValue(operand, target, CopyAsArray);
    }

    // From here on the representation already fits: nil, an equal type, or a class where its
    // ancestor is expected.
    const bool isNil = source.Is(Kind::Nil) && (target.Is(Kind::Class) || target.Is(Kind::DynamicArray));
    if (isNil || SameType(source, target) || (source.Is(Kind::Class) && source.InheritsFrom(target)))
        return Retyped(operand, target);
    Mismatch(operand, target);
}

Operand Cast(Operand operand, const Type& target) {
    // An explicit cast accepts any pair of ordinal types, so it must not go through Coerce, which
    // demands compatible ones.
    if (operand.code && operand.type->IsOrdinal() && target.IsOrdinal())
        return ToOrdinal(operand, target);
    if (operand.code && operand.Is(Kind::Class) && target.Is(Kind::Class) && target.InheritsFrom(*operand.type))
        return Downcast(operand, target);
    Operand result = Coerce(std::move(operand), target);
    // Retyped does not copy the variable field, so even a cast to the operand's own type yields a
    // value detached from its variable.
    return Retyped(result, target);
}

ExprPtr PassArgument(Operand argument, const Parameter& parameter) {
    const Type& type = *parameter.type;
    if (parameter.ByReference()) {
        RequireWritable(argument);
        // The routine may write through the reference, so a type that merely converts is not
        // enough.
        if (!SameType(*argument.type, type))
            Mismatch(argument, type);
        return ReferenceNode(std::move(argument.code));
    }

    ExprPtr code = Coerce(std::move(argument), type).code;
    // Blocks and open arrays passed by value are copied at each call, so the routine's changes
    // stay its own. Const parameters and other types get the evaluated value as it is.
    if (parameter.mode == Parameter::Mode::Value && type.IsBlock())
        return ValueNode([code = std::move(code)](Frame& frame) { return code->Eval(frame).Clone(); });
    if (parameter.mode == Parameter::Mode::Value && type.open)
        return ValueNode([code = std::move(code)](Frame& frame) { return CopyAsArray(code->Eval(frame)); });
    return code;
}

ExprPtr Assignment(Operand target, Operand value) {
    RequireWritable(target);
    // For `s := s + 'ab'` the value starts with the target itself, so the remaining parts are
    // appended in place and no new string is assembled.
    if (target.variable && value.head == target.variable)
        return ConcatNode::AppendToFirst(ConcatNode::TakeParts(std::move(value.code)));
    return AssignNode(*target.type, std::move(target.code), Coerce(std::move(value), *target.type).code);
}

} // namespace qx5::script
