/*
 * Reads declarations in a single pass and turns them into constants, types, variables and routines
 * with runnable bodies. The expression, statement and type parsers work on the same tokens_ and
 * scope_, so each continues where the last one stopped. While a routine is being read, locals_
 * gathers its variables and prologue_ the statements that must run ahead of its body; both are
 * emptied before the next routine. A CompileError ends the parse, whereas entries in messages let
 * it go on.
 */
#include "script/compiler/declaration_parser.h"

#include "script/compiler/conversions.h"
#include "script/runtime/storage_nodes.h"

#include <algorithm>

namespace qx5::script {
namespace {

using Kind = Type::Kind;

// Compares modes, types and the result, but neither parameter names nor default values. Two
// procedures match through their null results; a function and a procedure do not.
bool SameHeading(const Routine& a, const Routine& b) {
    const auto same = [](const Parameter& x, const Parameter& y) {
        return x.mode == y.mode && SameType(*x.type, *y.type);
    };
    const bool sameResult = a.result && b.result ? SameType(*a.result, *b.result) : a.result == b.result;
    return sameResult && std::ranges::equal(a.parameters, b.parameters, same);
}

/// The type of `const Digits = ['0'..'9']`.
const Type& SetTypeOf(const Operand& list, Declarations& owner) {
    // The first item alone decides the element type; Coerce then checks the rest against it. An
    // empty list has nothing to go by and counts as a set of bytes.
    if (list.items.empty() || list.items[0].first.Is(Kind::Integer))
        return Builtin().byteSet;
    RequireOrdinal(list.items[0].first);
    const Type& element = list.items[0].first.type->Host();
    // The owner keeps the new type because the constant goes on pointing to it.
    return owner.Keep(Type{.kind = Kind::Set, .name = "set of " + element.name, .element = &element});
}

} // namespace

// Members are initialised in the order the class declares them, so tokens_ and scope_ must be
// declared ahead of the parsers that receive them.
DeclarationParser::DeclarationParser(std::string_view text, Declarations& declarations, CompileOptions options)
    : tokens_(text), scope_(declarations), expressions_(tokens_, scope_), statements_(tokens_, scope_, expressions_),
      types_(tokens_, scope_, expressions_), options_(std::move(options)) {}

const Routine& DeclarationParser::ParseProgram() {
    if (tokens_.Accept("PROGRAM")) {
        tokens_.ExpectName();
        tokens_.Expect(";");
    }
    if (tokens_.Accept("USES"))
        ParseUses();
    // Sections and routines may alternate freely. ParseSection returns false without taking a
    // token, which leaves the start of the main block in place.
    for (;;) {
        if (tokens_.Is("PROCEDURE") || tokens_.Is("FUNCTION"))
            ParseRoutine();
        else if (!ParseSection())
            break;
    }
    // DeclareRoutine removes an entry once its body turns up, so whatever remains was announced
    // but not defined.
    if (!forwards_.empty())
        throw CompileError(forwards_[0]->position, "Unsatisfied forward declaration '" + forwards_[0]->name + "'");
    return ParseMainBlock();
}

void DeclarationParser::ParseLibrarySections() {
    while (!tokens_.Is(Token::Kind::End)) {
        if (!ParseSection())
            tokens_.Expected("Declaration");
    }
}

// The text must hold one heading and nothing else, apart from an optional semicolon. The routine
// is returned without being declared in the scope.
Routine DeclarationParser::ParseLibraryHeading() {
    Routine heading = ParseHeading();
    tokens_.Accept(";");
    if (!tokens_.Is(Token::Kind::End))
        tokens_.Expected("End of the heading");
    return heading;
}

void DeclarationParser::ParseUses() {
    for (const Token& unit : types_.ParseNames()) {
        // Accepting a unit loads nothing here; the names are merely checked. Keys are in upper
        // case, so `System` matches too.
        if (!options_.acceptUnits && unit.key != "SYSTEM")
            throw CompileError(unit.position, "Unknown unit '" + unit.spelling + "'");
    }
    tokens_.Expect(";");
}

bool DeclarationParser::ParseSection() {
    void (DeclarationParser::*parseDeclaration)() = nullptr;
    if (tokens_.Accept("CONST"))
        parseDeclaration = &DeclarationParser::ParseConstantDeclaration;
    else if (tokens_.Accept("TYPE"))
        parseDeclaration = &DeclarationParser::ParseTypeDeclaration;
    else if (tokens_.Accept("VAR"))
        parseDeclaration = &DeclarationParser::ParseVariableDeclaration;
    else
        return false;

    // Where `begin` may be left out, a statement can follow the last declaration.
    const auto atDeclaration = [this] {
        // With an optional `begin`, `b: Integer` or `b, c: Integer` continues the section, while
        // `b := 1` or `Run(b)` ends it. Inside a routine `begin` is required, so a name is enough.
        const bool mayBeStatement = options_.mainBlockOptional && !scope_.CurrentRoutine();
        return tokens_.Is(Token::Kind::Name) &&
               (!mayBeStatement || tokens_.NextIs(":") || tokens_.NextIs(",") || tokens_.NextIs("="));
    };
    do {
        (this->*parseDeclaration)();
    } while (atDeclaration());
    return true;
}

void DeclarationParser::ParseConstantDeclaration() {
    const Token name = tokens_.ExpectName();
    if (tokens_.Accept(":")) {
        const Type& type = types_.Parse();
        tokens_.Expect("=");
        scope_.Declare(name.spelling, name.position, Constant{&type, types_.ParseConstant(type)});
    } else {
        tokens_.Expect("=");
        Operand value = expressions_.Parse();
        // A bracketed list has no usable type yet, so it must become a set before its value can be
        // taken.
        if (value.Is(Kind::List)) {
            const Type& set = SetTypeOf(value, scope_.Owner());
            value = Coerce(std::move(value), set);
        }
        // The name is declared after its value has been read, so the value cannot refer to the
        // constant being defined.
        scope_.Declare(name.spelling, name.position, Constant{value.type, ConstantValue(value)});
    }
    tokens_.Expect(";");
}

void DeclarationParser::ParseTypeDeclaration() {
    const Token name = tokens_.ExpectName();
    tokens_.Expect("=");
    scope_.Declare(name.spelling, name.position, &types_.Parse(name.spelling));
    tokens_.Expect(";");
}

void DeclarationParser::ParseVariableDeclaration() {
    const std::vector<Token> names = types_.ParseNames();
    tokens_.Expect(":");
    const Type& type = types_.Parse();
    // In `a, b: Integer = 5` the value is read once and given to both variables.
    const std::optional<Value> initial = tokens_.Accept("=") ? std::optional(types_.ParseConstant(type)) : std::nullopt;
    tokens_.Expect(";");
    const bool persistent = AcceptRegistryDirective();

    for (const Token& name : names) {
        const Variable& variable = scope_.DeclareVariable({.name = name.spelling,
                                                           .type = &type,
                                                           .position = name.position,
                                                           .persistent = persistent,
                                                           .initialValue = initial});
        // Locals need their starting value at each call, so it is set by the prologue. Variables
        // outside routines just carry it in their declaration.
        if (scope_.CurrentRoutine()) {
            locals_.push_back(&variable);
            Initialise(variable);
        }
    }
}

bool DeclarationParser::AcceptRegistryDirective() {
    // Looks at both tokens before taking either, so a variable named Registry can still follow:
    // its name is followed by a colon or comma, not a semicolon.
    if (!tokens_.Is("REGISTRY") || !tokens_.NextIs(";"))
        return false;
    if (!options_.acceptRegistry || scope_.CurrentRoutine())
        throw CompileError(tokens_.Position(), "REGISTRY is not allowed here");
    tokens_.Take();
    tokens_.Take();
    return true;
}

Routine DeclarationParser::ParseHeading() {
    const bool isFunction = tokens_.Accept("FUNCTION");
    if (!isFunction)
        tokens_.Expect("PROCEDURE");
    const Token name = tokens_.ExpectName();
    Routine routine{.name = name.spelling, .position = name.position};
    // Empty parentheses mean the same as none.
    if (tokens_.Accept("(") && !tokens_.Accept(")")) {
        do {
            ParseParameterGroup(routine);
        } while (tokens_.Accept(";"));
        tokens_.Expect(")");
    }
    // A procedure leaves the result null, which is how the other methods tell the two apart.
    if (isFunction) {
        tokens_.Expect(":");
        routine.result = &types_.ParseParameterType();
    }
    return routine;
}

void DeclarationParser::ParseParameterGroup(Routine& routine) {
    Parameter parameter;
    // OUT is also accepted as a name: `out x: Integer` sets the mode, but `out: Integer` and `out,
    // x: Integer` declare a parameter called out.
    if (tokens_.Accept("CONST"))
        parameter.mode = Parameter::Mode::Const;
    else if (tokens_.Accept("VAR"))
        parameter.mode = Parameter::Mode::Var;
    else if (tokens_.Is("OUT") && !tokens_.NextIs(":") && !tokens_.NextIs(",") && tokens_.Accept("OUT"))
        parameter.mode = Parameter::Mode::Out;

    const std::vector<Token> names = types_.ParseNames();
    tokens_.Expect(":");
    parameter.type = &types_.ParseParameterType();
    // A parameter passed by reference needs a variable, so it takes no default; an equals sign
    // there fails at the next expected token.
    if (!parameter.ByReference() && tokens_.Accept("="))
        parameter.defaultValue = types_.ParseConstant(*parameter.type);
    for (const Token& name : names) {
        parameter.name = name.spelling;
        parameter.position = name.position;
        routine.parameters.push_back(parameter);
    }
}

void DeclarationParser::ParseRoutine() {
    Routine heading = ParseHeading();
    tokens_.Expect(";");
    if (tokens_.Accept("FORWARD")) {
        tokens_.Expect(";");
        // The list stores the routine's address, so the owner must not move what it keeps.
        forwards_.push_back(&DeclareRoutine(std::move(heading)));
        return;
    }

    // Declared before the body is read, so that the routine can call itself.
    Routine& routine = DeclareRoutine(std::move(heading));
    // A fault found here is recorded and parsing continues, so the body is still checked.
    if (options_.checkRoutine) {
        if (std::optional<std::string> fault = options_.checkRoutine(routine))
            messages.push_back({Message::Kind::Error, std::move(*fault), routine.position});
    }
    ParseBody(routine);
    tokens_.Expect(";");
}

/// A new routine, or the one that was declared `forward` with this heading.
Routine& DeclarationParser::DeclareRoutine(Routine heading) {
    const auto forward =
        std::ranges::find(forwards_, KeyOf(heading.name), [](const Routine* r) { return KeyOf(r->name); });
    if (forward == forwards_.end()) {
        Routine& routine = scope_.Owner().Keep(std::move(heading));
        scope_.Declare(routine.name, routine.position, &routine);
        return routine;
    }

    // The reference is taken before the erase, which invalidates the iterator but not the routine
    // it pointed to.
    Routine& routine = **forward;
    forwards_.erase(forward);
    if (!SameHeading(routine, heading))
        throw CompileError(heading.position, "'" + heading.name + "' differs from its forward declaration");
    // The body uses the names of the second heading. Default values remain those of the forward
    // declaration, and SameHeading has ensured equal counts.
    for (std::size_t i = 0; i < heading.parameters.size(); ++i)
        routine.parameters[i].name = heading.parameters[i].name;
    return routine;
}

void DeclarationParser::ParseBody(Routine& routine) {
    scope_.EnterRoutine(routine);
    DeclareParameters(routine);
    while (ParseSection()) {
    }
    const SourcePos start = tokens_.Position();
    tokens_.Expect("BEGIN");
    // Takes the prologue and leaves an empty one for the next routine. Its statements come first,
    // so variables are set before the script's own code runs.
    Block body = std::exchange(prologue_, {});
    std::ranges::move(statements_.ParseList(), std::back_inserter(body));
    tokens_.Expect("END");
    // A lone statement serves as the body itself; none or several are wrapped in a block.
    routine.body = body.size() == 1 ? std::move(body.front()) : statements_.At(start, BlockStatement(std::move(body)));
    // Parameters passed by value count in full, others as one cell. A four-cell record by value, a
    // `var` parameter, an Integer local and an Integer result of one cell each make 4 + 1 + 1 + 1
    // = 7.
    for (const Parameter& parameter : routine.parameters)
        routine.cells += parameter.mode == Parameter::Mode::Value ? parameter.type->cells : 1;
    for (const Variable* local : locals_)
        routine.cells += local->type->cells;
    routine.cells += routine.result ? routine.result->cells : 0;
    // Must follow the count above, since it empties locals_, and precede LeaveRoutine, since it
    // reads the routine's entries in the scope.
    ReportUnused(routine);
    scope_.LeaveRoutine();
}

void DeclarationParser::DeclareParameters(const Routine& routine) {
    for (const Parameter& parameter : routine.parameters) {
        const Variable& variable = scope_.DeclareVariable(
            {.name = parameter.name,
             .type = parameter.type,
             .position = parameter.position,
             .storage = parameter.ByReference() ? Variable::Storage::Reference : Variable::Storage::Local,
             .writable = parameter.mode != Parameter::Mode::Const});
        const Type& type = *parameter.type;
        const bool clears = type.Is(Kind::String) || type.Is(Kind::DynamicArray) || type.Is(Kind::Variant);
        // On entry these `out` parameters are emptied, so the routine does not see the caller's
        // old text, array or variant. Other types keep their value until assigned.
        if (parameter.mode == Parameter::Mode::Out && clears) {
            ExprPtr clear = AssignNode(type, VariableNode(variable.storage, variable.slot), ConstantNode({}));
            prologue_.push_back(statements_.At(variable.position, ExpressionStatement(std::move(clear))));
        }
    }
    // Result is an ordinary variable but does not enter locals_; its cells and its warning are
    // therefore dealt with separately.
    if (routine.result) {
        scope_.result =
            &scope_.DeclareVariable({.name = "Result", .type = routine.result, .position = routine.position});
        Initialise(*scope_.result);
    }
}

/// Slots start empty, which serves for every type that is not a block.
void DeclarationParser::Initialise(const Variable& variable) {
    if (!variable.initialValue && !variable.type->IsBlock())
        return;
    // Runs at each call, so a local block starts afresh instead of carrying over earlier contents.
    // The node holds its own copy of the variable's description.
    prologue_.push_back(statements_.At(variable.position, StatementNode([variable](Frame& frame) {
                                           frame.slots[variable.slot] = variable.FirstValue();
                                           return Flow::Next;
                                       })));
}

void DeclarationParser::ReportUnused(const Routine& routine) {
    for (const Variable* local : std::exchange(locals_, {})) {
        if (!scope_.usedLocals.contains(local))
            messages.push_back({Message::Kind::Hint, "Variable '" + local->name + "' is never used", local->position});
    }
    if (scope_.result && !scope_.usedLocals.contains(scope_.result))
        messages.push_back(
            {Message::Kind::Warning, "The result of '" + routine.name + "' is never set", routine.position});
}

const Routine& DeclarationParser::ParseMainBlock() {
    Routine& main = scope_.Owner().Keep(Routine{.position = tokens_.Position()});
    scope_.EnterRoutine(main);
    if (!tokens_.Accept("BEGIN") && !options_.mainBlockOptional)
        tokens_.Expected("'BEGIN'");
    main.body = statements_.At(main.position, BlockStatement(statements_.ParseList()));
    scope_.LeaveRoutine();

    // With an optional main block the text may simply stop, or close with `end`, `end;` or `end.`.
    // Otherwise `end.` is required.
    if (options_.mainBlockOptional && tokens_.Is(Token::Kind::End))
        return main;
    tokens_.Expect("END");
    // Nothing after the final dot is read.
    if (tokens_.Is("."))
        return main;
    tokens_.Accept(";");
    if (!options_.mainBlockOptional || !tokens_.Is(Token::Kind::End))
        tokens_.Expected("'.'");
    return main;
}

} // namespace qx5::script
