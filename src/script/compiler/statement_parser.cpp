#include "script/compiler/statement_parser.h"

#include "script/compiler/conversions.h"
#include "script/compiler/operators.h"
#include "script/runtime/storage_nodes.h"

#include <algorithm>

namespace qx5::script {
namespace {

using Kind = Type::Kind;

bool IsExceptionClass(const Type& type) {
    return type.Is(Kind::Class) && (type.name == "Exception" || (type.base && IsExceptionClass(*type.base)));
}

} // namespace

StmtPtr StatementParser::At(const SourcePos& position, StmtPtr statement) const {
    statement->position = position;
    statement->routineName = scope_.CurrentRoutine()->name;
    return statement;
}

bool StatementParser::AtListEnd() const {
    constexpr std::string_view kEnds[] = {"END", "UNTIL", "EXCEPT", "FINALLY"};
    return tokens_.Is(Token::Kind::End) || std::ranges::any_of(kEnds, [&](auto key) { return tokens_.Is(key); });
}

Block StatementParser::ParseList() {
    Block statements;
    while (!AtListEnd()) {
        if (tokens_.Accept(";"))
            continue;
        statements.push_back(Parse());
        if (!AtListEnd())
            tokens_.Expect(";");
    }
    return statements;
}

StmtPtr StatementParser::ParseBlock() {
    const SourcePos position = tokens_.Position();
    return At(position, BlockStatement(ParseList()));
}

StmtPtr StatementParser::Parse() {
    const TokenReader::Nesting nesting(tokens_);
    const SourcePos position = tokens_.Position();
    return At(position, ParseUnmarked());
}

StmtPtr StatementParser::ParseUnmarked() {
    using Rule = std::pair<std::string_view, StmtPtr (StatementParser::*)()>;
    static constexpr Rule kRules[] = {
        {"BEGIN", &StatementParser::ParseCompound}, {"IF", &StatementParser::ParseIf},
        {"CASE", &StatementParser::ParseCase},      {"WHILE", &StatementParser::ParseWhile},
        {"REPEAT", &StatementParser::ParseRepeat},  {"FOR", &StatementParser::ParseFor},
        {"WITH", &StatementParser::ParseWith},      {"TRY", &StatementParser::ParseTry},
        {"RAISE", &StatementParser::ParseRaise},
    };
    for (const auto& [keyword, parse] : kRules) {
        if (tokens_.Accept(keyword))
            return (this->*parse)();
    }
    if (AtListEnd() || tokens_.Is(";") || tokens_.Is("ELSE"))
        return JumpStatement(Flow::Next);
    if (!tokens_.Is(Token::Kind::Name) && !tokens_.Is("("))
        tokens_.Expected("Statement");

    const bool jumps = tokens_.Is("EXIT") || tokens_.Is("BREAK") || tokens_.Is("CONTINUE");
    return jumps && !scope_.Find(tokens_.Current().key).symbol ? ParseJump() : ParseSimple();
}

StmtPtr StatementParser::ParseSimple() {
    Operand designator = expressions_.ParseDesignator();
    if (tokens_.Accept(":="))
        return ExpressionStatement(Assignment(std::move(designator), expressions_.Parse()));
    if (designator.stored || designator.constant || !designator.code)
        tokens_.Expected("':='");
    return ExpressionStatement(std::move(designator.code));
}

StmtPtr StatementParser::ParseJump() {
    const Token word = tokens_.Take();
    if (word.key != "EXIT") {
        if (loops_ == 0)
            throw CompileError(word.position, "'" + word.spelling + "' is only allowed in a loop");
        return JumpStatement(word.key == "BREAK" ? Flow::Break : Flow::Continue);
    }
    if (!scope_.result || !tokens_.Accept("("))
        return JumpStatement(Flow::Exit);

    scope_.usedLocals.insert(scope_.result);
    ExprPtr assign = Assignment(VariableOperand(*scope_.result, word.position), expressions_.Parse());
    tokens_.Expect(")");
    return StatementNode([assign = std::move(assign)](Frame& frame) {
        assign->Int(frame);
        return Flow::Exit;
    });
}

StmtPtr StatementParser::ParseCompound() {
    StmtPtr block = ParseBlock();
    tokens_.Expect("END");
    return block;
}

Branch StatementParser::ParseBranch(Operand condition) {
    return {std::move(condition.code), At(condition.position, JumpStatement(Flow::Next)), Parse()};
}

// A chain of `else if` is one statement, so that its length is not a depth.
StmtPtr StatementParser::ParseIf() {
    std::vector<Branch> branches;
    do {
        Operand condition = expressions_.Parse(Builtin().boolean);
        tokens_.Expect("THEN");
        branches.push_back(ParseBranch(std::move(condition)));
        if (!tokens_.Accept("ELSE"))
            return BranchStatement(std::move(branches), nullptr);
    } while (tokens_.Accept("IF"));
    return BranchStatement(std::move(branches), Parse());
}

StmtPtr StatementParser::ParseCase() {
    Operand selector = expressions_.Parse();
    if (!selector.type->IsOrdinal() && !selector.Is(Kind::String) && !selector.Is(Kind::Variant))
        throw CompileError(selector.position, "Ordinal type or string expected");
    const Variable held{.type = selector.type, .storage = Variable::Storage::Local, .slot = scope_.NewSlot()};
    tokens_.Expect("OF");

    std::vector<Branch> branches;
    while (!tokens_.Is("ELSE") && !tokens_.Is("END")) {
        const SourcePos position = tokens_.Position();
        Operand matches = ApplyInList(VariableOperand(held, position), expressions_.ParseListItems());
        tokens_.Expect(":");
        branches.push_back(ParseBranch(std::move(matches)));
        if (!tokens_.Accept(";"))
            break;
    }
    StmtPtr otherwise = tokens_.Accept("ELSE") ? ParseBlock() : nullptr;
    tokens_.Expect("END");
    return HoldStatement(held.slot, std::move(selector.code),
                         At(selector.position, BranchStatement(std::move(branches), std::move(otherwise))));
}

StmtPtr StatementParser::ParseLoopBody() {
    tokens_.Expect("DO");
    ++loops_;
    StmtPtr body = Parse();
    --loops_;
    return body;
}

StmtPtr StatementParser::ParseWhile() {
    ExprPtr condition = expressions_.Parse(Builtin().boolean).code;
    return WhileStatement(std::move(condition), ParseLoopBody());
}

StmtPtr StatementParser::ParseRepeat() {
    ++loops_;
    StmtPtr body = ParseBlock();
    --loops_;
    tokens_.Expect("UNTIL");
    Operand condition = expressions_.Parse(Builtin().boolean);
    StmtPtr until = StatementNode(
        [done = std::move(condition.code)](Frame& frame) { return done->Int(frame) ? Flow::Break : Flow::Next; });
    return RepeatStatement(std::move(body), At(condition.position, std::move(until)));
}

StmtPtr StatementParser::ParseFor() {
    Operand counter = expressions_.ParseDesignator();
    if (!counter.variable || !counter.writable || !counter.type->IsOrdinal())
        throw CompileError(counter.position, "The counter must be a variable of an ordinal type");
    tokens_.Expect(":=");
    ExprPtr first = expressions_.Parse(*counter.type).code;
    const bool down = tokens_.Accept("DOWNTO");
    if (!down)
        tokens_.Expect("TO");
    ExprPtr last = expressions_.Parse(*counter.type).code;
    return ForStatement(std::move(counter.code), std::move(first), std::move(last), down ? -1 : 1, ParseLoopBody());
}

StmtPtr StatementParser::ParseWith() {
    const TokenReader::Nesting nesting(tokens_);
    Operand subject = expressions_.Parse();
    if (!subject.Is(Kind::Record) && !subject.Is(Kind::Class))
        throw CompileError(subject.position, "Record or object expected");
    const bool byReference = subject.Is(Kind::Record) && subject.stored;
    const Variable holder{.type = subject.type,
                          .storage = byReference ? Variable::Storage::Reference : Variable::Storage::Local,
                          .slot = scope_.NewSlot(),
                          .writable = byReference && subject.writable};

    scope_.EnterBlock(Scope::Opened{holder, byReference});
    StmtPtr body;
    if (tokens_.Accept(",")) {
        body = At(subject.position, ParseWith());
    } else {
        tokens_.Expect("DO");
        body = Parse();
    }
    scope_.LeaveBlock();
    ExprPtr value = byReference ? ReferenceNode(std::move(subject.code)) : std::move(subject.code);
    return HoldStatement(holder.slot, std::move(value), std::move(body));
}

StmtPtr StatementParser::ParseTry() {
    StmtPtr statement = ParseBlock();
    const SourcePos position = statement->position;
    if (!tokens_.Is("EXCEPT") && !tokens_.Is("FINALLY"))
        tokens_.Expected("'EXCEPT' or 'FINALLY'");
    if (tokens_.Accept("EXCEPT"))
        statement = At(position, ParseExcept(std::move(statement)));
    if (tokens_.Accept("FINALLY"))
        statement = TryFinallyStatement(std::move(statement), ParseBlock());
    tokens_.Expect("END");
    return statement;
}

StmtPtr StatementParser::ParseExcept(StmtPtr body) {
    ++handlers_;
    std::vector<Handler> handlers;
    while (tokens_.Is("ON") && !scope_.Find("ON").symbol) {
        handlers.push_back(ParseHandler());
        if (!tokens_.Accept(";"))
            break;
    }
    StmtPtr otherwise = handlers.empty() || tokens_.Accept("ELSE") ? ParseBlock() : nullptr;
    --handlers_;
    return TryExceptStatement(std::move(body), std::move(handlers), std::move(otherwise));
}

Handler StatementParser::ParseHandler() {
    tokens_.Expect("ON");
    Token name;
    if (tokens_.NextIs(":")) {
        name = tokens_.ExpectName();
        tokens_.Expect(":");
    }
    const SourcePos position = tokens_.Position();
    const Type& type = expressions_.ParseClassName();
    if (!IsExceptionClass(type))
        throw CompileError(position, "Exception class expected");
    tokens_.Expect("DO");

    scope_.EnterBlock();
    const std::size_t slot = scope_.DeclareVariable({.name = name.spelling, .type = &type, .writable = false}).slot;
    StmtPtr body = Parse();
    scope_.LeaveBlock();
    return {&type, slot, std::move(body)};
}

StmtPtr StatementParser::ParseRaise() {
    if (AtListEnd() || tokens_.Is(";") || tokens_.Is("ELSE")) {
        if (handlers_ == 0)
            throw CompileError(tokens_.Position(), "Raising again is only allowed in an exception handler");
        return RaiseStatement(nullptr);
    }
    Operand exception = expressions_.Parse();
    if (!IsExceptionClass(*exception.type))
        throw CompileError(exception.position, "Exception expected");
    return RaiseStatement(std::move(exception.code));
}

} // namespace qx5::script
