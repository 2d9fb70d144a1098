/*
 * Turns expression text into typed operands in one pass, by recursive descent: a binary level
 * calls the next tighter one, down to factors, names and selectors. A name is looked up in the
 * scope and becomes a constant, a variable, a cast, a call or an intrinsic, and selectors then
 * wrap the code read so far in further nodes. An operand owns its code, which is moved into the
 * parent node; after that only its type, position and flags may still be read. The methods share
 * the token reader, the scope and two counters that limit the size of an expression.
 */
#include "script/compiler/expression_parser.h"

#include "platform/scope_exit.h"
#include "script/compiler/conversions.h"
#include "script/compiler/operators.h"
#include "script/runtime/storage_nodes.h"

#include <algorithm>

namespace qx5::script {
namespace {

using Kind = Type::Kind;

// A binary operator with an ordinary expression on its right. `IS` and `AS` want a class name
// there, so ParseLevel handles them itself.
struct OperatorToken {
    int level; ///< 0 binds weakest
    // Compared as it stands with the key of a token, so word operators must be in capitals here.
    std::string_view key;
    Operator op;
};

// One past the tightest binary level. A new level in the table has to raise it, or ParseLevel
// would never look for its operators.
constexpr int kFactorLevel = 3;
// A key may occur only once, because FindOperator looks no further than the first match. The signs
// `+` and `-` before a factor are not looked up here.
constexpr OperatorToken kOperators[] = {
    {0, "=", Operator::Equal},        {0, "<>", Operator::NotEqual},   {0, "<", Operator::Less},
    {0, "<=", Operator::LessOrEqual}, {0, ">", Operator::Greater},     {0, ">=", Operator::GreaterOrEqual},
    {0, "IN", Operator::In},          {1, "+", Operator::Add},         {1, "-", Operator::Subtract},
    {1, "OR", Operator::Or},          {1, "XOR", Operator::Xor},       {2, "*", Operator::Multiply},
    {2, "/", Operator::Divide},       {2, "DIV", Operator::IntDivide}, {2, "MOD", Operator::Modulo},
    {2, "AND", Operator::And},        {2, "SHL", Operator::ShiftLeft}, {2, "SHR", Operator::ShiftRight},
};

// Null also for an operator of another level, which ends the loop at this level and leaves the
// token to an outer one. In `2 * 3 + 4`, the search for `+` at level 2 gives null, and level 1
// then takes it.
const OperatorToken* FindOperator(int level, std::string_view key) {
    const auto* found = std::ranges::find(kOperators, key, &OperatorToken::key);
    return found != std::end(kOperators) && found->level == level ? found : nullptr;
}

// Null both for a null symbol and for one of another kind, so the result of a lookup can be passed
// in unchecked.
template <class T>
const T* As(const Symbol* symbol) {
    const auto* pointer = symbol ? std::get_if<const T*>(symbol) : nullptr;
    return pointer ? *pointer : nullptr;
}

// A procedure has no result and gets the type `none`.
Operand Call(const Routine& routine, std::vector<ExprPtr> arguments, const SourcePos& position) {
    return Computed(routine.result ? *routine.result : Builtin().none, CallNode(routine, std::move(arguments)),
                    position);
}

// Takes the code out of `object`, whose type and position stay readable. The object becomes the
// first argument of its method, so it counts as a parameter wherever arguments are counted.
std::vector<ExprPtr> SelfArgument(Operand& object) {
    std::vector<ExprPtr> arguments;
    arguments.push_back(std::move(object.code));
    return arguments;
}

/// A field or item of `whole`. The items of a dynamic array can be changed even through a `const` parameter.
Operand PartOf(const Operand& whole, const Type& type, ExprPtr code) {
    // The part is as writable as the whole, apart from the items of a stored dynamic array. The
    // fields of a `const` record stay read-only, and so do the items of an array that is not
    // `stored`.
    return {.type = &type,
            .code = std::move(code),
            .position = whole.position,
            .stored = whole.stored,
            .writable = whole.writable || (whole.stored && whole.Is(Kind::DynamicArray))};
}

} // namespace

// Only the outermost expression resets the count, so arguments and indexes inside it draw on the
// same allowance. The caller must keep the returned guard in a named variable, or the depth would
// drop again at once. The return type is deduced, so this has to stand above its callers.
auto ExpressionParser::EnterExpression() {
    if (depth_++ == 0)
        operations_ = 0;
    return ScopeExit([this] { --depth_; });
}

/// Operators in a row make the tree deep without any nesting in the text, so one expression gets only so many.
void ExpressionParser::CountOperation() {
    // The operation numbered 1001 is the first to fail.
    constexpr int kMaxOperations = 1000;
    if (++operations_ > kMaxOperations)
        throw CompileError(tokens_.Position(), "Expression too long");
}

Operand ExpressionParser::Parse(const Type& type) {
    return Coerce(Parse(), type);
}

// Reads operands of the next tighter level and joins them from the left, so `8 - 3 - 2` is `(8 -
// 3) - 2`, which is 3. In `1 + 2 * 3`, level 1 takes the `+` and asks level 2 for its right side,
// which gives `2 * 3` as a whole. `AND` is on level 2, so comparisons joined by it need
// parentheses.
Operand ExpressionParser::ParseLevel(int level) {
    if (level == kFactorLevel)
        return ParseFactor();
    const auto inside = EnterExpression();
    Operand left = ParseLevel(level + 1);
    for (;;) {
        // Taken before the operator is read, so that the result is placed at the operator and not
        // at its right side.
        const SourcePos position = tokens_.Position();
        if (const OperatorToken* token = FindOperator(level, tokens_.Current().key)) {
            tokens_.Take();
            left = ApplyBinary(token->op, std::move(left), ParseLevel(level + 1), position);
        } else if (level == 0 && tokens_.Accept("IS")) {
            left = ApplyIs(std::move(left), ParseClassName());
        } else if (level == 2 && tokens_.Accept("AS")) {
            left = Cast(std::move(left), ParseClassName());
        } else {
            return left;
        }
        CountOperation();
    }
}

// Signs and `NOT` call this again and not ParseLevel, so they bind tighter than a binary operator:
// `-a * b` is `(-a) * b`, and `NOT a = b` is `(NOT a) = b`.
Operand ExpressionParser::ParseFactor() {
    const TokenReader::Nesting nesting(tokens_);
    const SourcePos position = tokens_.Position();
    if (tokens_.Is(Token::Kind::Name) || tokens_.Is("("))
        return ParseDesignator();
    if (tokens_.Accept("NOT"))
        return ApplyNot(ParseFactor(), position);
    if (tokens_.Accept("-"))
        return ApplyMinus(ParseFactor(), position);
    // Two minuses give the value back, and they hold the operand to the same type rules as a
    // single minus.
    if (tokens_.Accept("+"))
        return ApplyMinus(ApplyMinus(ParseFactor(), position), position);
    if (tokens_.Accept("NIL"))
        return ConstantOperand(Builtin().nil, {}, position);
    if (tokens_.Accept("[")) {
        // A list has items in place of code. For `[]` the items stay empty, as ParseListItems
        // needs at least one.
        Operand list{.type = &Builtin().list, .position = position};
        if (!tokens_.Is("]"))
            list.items = ParseListItems();
        tokens_.Expect("]");
        return list;
    }
    return ParseLiteral();
}

Operand ExpressionParser::ParseLiteral() {
    const BuiltinTypes& types = Builtin();
    if (tokens_.Is(Token::Kind::Integer)) {
        const Token token = tokens_.Take();
        // A literal that Narrow would change does not fit `integer` and becomes an `int64`.
        const bool small = token.integer == types.integer.Narrow(token.integer);
        return ConstantOperand(small ? types.integer : types.int64, Value::Integer(token.integer), token.position);
    }
    if (tokens_.Is(Token::Kind::Real)) {
        const Token token = tokens_.Take();
        return ConstantOperand(types.real, Value::Real(token.real), token.position);
    }
    if (!tokens_.Is(Token::Kind::String))
        tokens_.Expected("Expression");
    const Token token = tokens_.Take();
    // A literal of one character is a character and not a string; an empty one is a string. The
    // cast keeps bytes above 127 positive: byte 0xE9 gives 233 and not -23.
    if (token.spelling.size() == 1)
        return ConstantOperand(types.character, Value::Integer(static_cast<unsigned char>(token.spelling[0])),
                               token.position);
    return ConstantOperand(types.string, Value::String(AnsiString(AsAnsi(token.spelling))), token.position);
}

// Must not be called on an empty list. `1, 3..5` gives two items, and only the second has a
// `last`.
std::vector<ListItem> ExpressionParser::ParseListItems() {
    std::vector<ListItem> items;
    do {
        items.push_back({Parse(), std::nullopt});
        if (tokens_.Accept(".."))
            items.back().last = Parse();
    } while (tokens_.Accept(","));
    return items;
}

const Type& ExpressionParser::ParseClassName() {
    const Token name = tokens_.ExpectName();
    // An unknown name gives null here too, and so ends in the same error as a name that is no
    // class.
    const Type* type = As<Type>(scope_.Find(name.key).symbol);
    if (!type || !type->Is(Kind::Class))
        throw CompileError(name.position, "Class expected");
    return *type;
}

// Public like Parse, so it opens an expression of its own to keep the operation count right.
// Selectors may follow parentheses as well: `(a + b)[1]` is a character of the joined text.
Operand ExpressionParser::ParseDesignator() {
    const auto inside = EnterExpression();
    const TokenReader::Nesting nesting(tokens_);
    if (!tokens_.Accept("("))
        return ParseSelectors(ParseName());
    Operand inner = Parse();
    tokens_.Expect(")");
    return ParseSelectors(std::move(inner));
}

Operand ExpressionParser::ParseName() {
    const Token name = tokens_.ExpectName();
    // The scope is asked before the intrinsics, so a script can declare a name such as `Max` and
    // hide the built-in one.
    const Scope::Meaning meaning = scope_.Find(name.key);
    if (meaning.symbol)
        return ParseSymbol(*meaning.symbol, name);
    if (meaning.opened) {
        Operand owner = VariableOperand(meaning.opened->holder, name.position);
        // Whether the owner is stored depends on what was opened and not on the variable that
        // holds it.
        owner.stored = meaning.opened->stored;
        return ParseMember(std::move(owner), name);
    }
    if (const Intrinsic* intrinsic = FindIntrinsic(name.key))
        return ParseIntrinsic(*intrinsic, name.position);
    throw CompileError(name.position, "Unknown identifier '" + name.spelling + "'");
}

Operand ExpressionParser::ParseSymbol(const Symbol& symbol, const Token& name) {
    if (const auto* constant = std::get_if<Constant>(&symbol))
        return ConstantOperand(*constant->type, constant->value, name.position);
    if (const Type* type = As<Type>(&symbol))
        return ParseTypeUse(*type, name.position);

    const Variable* variable = As<Variable>(&symbol);
    if (const Routine* routine = As<Routine>(&symbol)) {
        // Inside a function its own name means the result only directly before `:=`. In `F := F +
        // 1` the left `F` is the result variable, while the right one is a recursive call.
        if (routine != scope_.CurrentRoutine() || !scope_.result || !tokens_.Is(":="))
            return ParseCall(*routine, {}, name.position);
        variable = scope_.result;
    }
    // Reading and assigning both count as a use, also for the result variable.
    scope_.usedLocals.insert(variable);
    return VariableOperand(*variable, name.position);
}

/// A cast or a call of a constructor.
Operand ExpressionParser::ParseTypeUse(const Type& type, const SourcePos& position) {
    if (type.Is(Kind::Class) && tokens_.Accept(".")) {
        const Token name = tokens_.ExpectName();
        const Member* member = type.FindMember(name.key);
        if (!member || member->kind != Member::Kind::Constructor)
            throw CompileError(name.position, "Constructor expected");
        // No object is passed as an argument here. The type is the class that was named, whatever
        // the constructor's routine has as its result.
        return Computed(type, ConstructNode(type, ParseCall(*member->routine, {}, position).code), position);
    }
    tokens_.Expect("(");
    Operand result = Cast(Parse(), type);
    tokens_.Expect(")");
    result.position = position;
    return result;
}

Operand ExpressionParser::ParseIntrinsic(const Intrinsic& intrinsic, const SourcePos& position) {
    IntrinsicCall call{{}, position};
    tokens_.Expect("(");
    do {
        // Tested before the argument is read, so the error points at the first one too many.
        // Together with the lower limit below, this lets `compile` index the required arguments
        // without a test.
        if (call.arguments.size() == intrinsic.maxArguments)
            throw CompileError(tokens_.Position(), "Too many parameters");
        call.arguments.push_back(ParseIntrinsicArgument(intrinsic));
    } while (tokens_.Accept(","));
    if (call.arguments.size() < intrinsic.minArguments)
        throw CompileError(tokens_.Position(), "Not enough parameters");
    tokens_.Expect(")");
    return intrinsic.compile(call);
}

Operand ExpressionParser::ParseIntrinsicArgument(const Intrinsic& intrinsic) {
    // A type name counts as an argument only if `)` follows directly. `High(Byte)` passes the type
    // itself, while in `High(Byte(x))` the name begins a cast, which Parse reads. Such an operand
    // has no code, so only intrinsics marked `takesType` may get one.
    if (intrinsic.takesType && tokens_.Is(Token::Kind::Name) && tokens_.NextIs(")")) {
        if (const Type* type = As<Type>(scope_.Find(tokens_.Current().key).symbol))
            return {.type = type, .position = tokens_.Take().position};
    }
    return Parse();
}

Operand ExpressionParser::ParseSelectors(Operand operand) {
    for (;;) {
        if (tokens_.Is("[")) {
            // Taken whatever the operand is, as ParseIndex reports what cannot be indexed. A `.`
            // is read only after a record or an object and is otherwise left for the caller.
            operand = ParseIndex(std::move(operand));
        } else if ((operand.Is(Kind::Record) || operand.Is(Kind::Class)) && tokens_.Accept(".")) {
            operand = ParseMember(std::move(operand), tokens_.ExpectName());
        } else {
            return operand;
        }
        // Each selector wraps the tree once more, so a long chain such as `a.b.c` uses up the
        // allowance too.
        CountOperation();
    }
}

Operand ExpressionParser::ParseMember(Operand owner, const Token& name) {
    const std::vector<Field>& fields = owner.type->fields;
    // Fields are searched first, so a field hides a member of the same name. Its place in the list
    // is the index that the node uses at run time.
    if (const auto field = std::ranges::find(fields, name.key, &Field::key); field != fields.end())
        return PartOf(owner, *field->type,
                      FieldNode(std::move(owner.code), static_cast<std::size_t>(field - fields.begin())));

    const Member* member = owner.type->FindMember(name.key);
    if (!member || member->kind == Member::Kind::Constructor)
        throw CompileError(name.position, "Unknown identifier '" + name.spelling + "'");
    if (member->kind == Member::Kind::Property)
        return ParseProperty(std::move(owner), *member, name.position);
    return ParseCall(*member->routine, SelfArgument(owner), owner.position);
}

// The routine of a property is its getter: the object comes first, then the indexes, and the
// result is the property's type. The setter gets the same arguments and the new value at the end,
// so `list[2] := x` calls it with `list`, 2 and `x`.
Operand ExpressionParser::ParseProperty(Operand object, const Member& property, const SourcePos& position) {
    std::vector<ExprPtr> arguments = SelfArgument(object);
    if (property.routine->parameters.size() > 1) {
        tokens_.Expect("[");
        ParseArguments(*property.routine, arguments);
        tokens_.Expect("]");
    }
    if (!tokens_.Accept(":="))
        return Call(*property.routine, std::move(arguments), object.position);

    if (!property.setter)
        throw CompileError(position, "The property '" + property.routine->name + "' is read-only");
    arguments.push_back(Parse(*property.routine->result).code);
    return Call(*property.setter, std::move(arguments), object.position);
}

Operand ExpressionParser::ParseIndex(Operand container) {
    // The `[` is still unread at this point, because ParseProperty expects it itself.
    if (const Member* property = container.Is(Kind::Class) ? container.type->FindMember("") : nullptr)
        return ParseProperty(std::move(container), *property, tokens_.Position());
    if (container.Is(Kind::Variant))
        container = Coerce(std::move(container), Builtin().string);

    tokens_.Expect("[");
    // One round for each dimension, so `a[i, j]` means `a[i][j]`. If a comma follows the last
    // dimension and the items are strings, the next index picks a character: `names[2, 1]` is the
    // first character of `names[2]`.
    while (container.type->IsArray()) {
        const Type* range = container.type->index;
        // A character or enumeration range wants an index of its host type. Otherwise the index is
        // read as `int64`, so a large value is not cut down before its bounds are checked.
        Operand index = Parse(range && !range->Is(Kind::Integer) ? range->Host() : Builtin().int64);
        // Only a static array has a range to test against while compiling.
        if (range && index.constant) {
            const std::int64_t at = ConstantValue(index).AsInt();
            if (at < range->low || at > range->high)
                throw CompileError(index.position, "Index out of range");
        }
        container = PartOf(container, *container.type->element,
                           ItemNode(std::move(container.code), std::move(index.code), range ? range->low : 0));
        if (!tokens_.Accept(",")) {
            tokens_.Expect("]");
            return container;
        }
    }

    if (!container.Is(Kind::String))
        throw CompileError(container.position, "Array or string expected");
    ExprPtr index = Parse(Builtin().int64).code;
    tokens_.Expect("]");
    // A character has no place of its own that an assignment could write to, so the assignment is
    // compiled here as one node. The string has to be writable only in this case; reading works on
    // any string.
    if (!tokens_.Accept(":="))
        return Computed(Builtin().character, CharAtNode(std::move(container.code), std::move(index)),
                        container.position);
    RequireWritable(container);
    ExprPtr character = Parse(Builtin().character).code;
    return Computed(Builtin().none, SetCharAtNode(std::move(container.code), std::move(index), std::move(character)),
                    container.position);
}

// `arguments` may already hold the object. Parentheses are optional, so `F` and `F()` are the same
// call.
Operand ExpressionParser::ParseCall(const Routine& routine, std::vector<ExprPtr> arguments, const SourcePos& position) {
    if (tokens_.Accept("(")) {
        if (!tokens_.Is(")"))
            ParseArguments(routine, arguments);
        tokens_.Expect(")");
    }
    // What the call left out is filled from the defaults. With parameters `a`, `b = 2` and `c =
    // 3`, the call `P(1)` gets 2 and 3 added. ParseArguments never goes beyond the parameter
    // count, which `subspan` relies on.
    for (const Parameter& parameter : std::span(routine.parameters).subspan(arguments.size())) {
        if (!parameter.defaultValue)
            throw CompileError(position, "Not enough parameters for '" + routine.name + "'");
        arguments.push_back(
            PassArgument(ConstantOperand(*parameter.type, *parameter.defaultValue, position), parameter));
    }
    return Call(routine, std::move(arguments), position);
}

// Continues after the arguments already present, so the size of the list is also the index of the
// next parameter.
void ExpressionParser::ParseArguments(const Routine& routine, std::vector<ExprPtr>& arguments) {
    do {
        if (arguments.size() == routine.parameters.size())
            throw CompileError(tokens_.Position(), "Too many parameters for '" + routine.name + "'");
        arguments.push_back(PassArgument(Parse(), routine.parameters[arguments.size()]));
    } while (tokens_.Accept(","));
}

} // namespace qx5::script
