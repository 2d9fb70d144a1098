#pragma once

#include "script/compiler/expression_parser.h"
#include "script/runtime/control_nodes.h"

#include <initializer_list>

namespace qx5::script {

/// Compiles the statements of the routine that the scope is in.
class StatementParser {
public:
    StatementParser(TokenReader& tokens, Scope& scope, ExpressionParser& expressions)
        : tokens_(tokens), scope_(scope), expressions_(expressions) {}

    /// Statements with semicolons between them, up to a word that ends a list or the end of the text.
    Block ParseList();
    /// Marks a statement with its place in the text.
    StmtPtr At(const SourcePos& position, StmtPtr statement) const;

private:
    bool AtListEnd() const;
    StmtPtr ParseBlock();
    StmtPtr Parse();
    StmtPtr ParseUnmarked();
    StmtPtr ParseSimple();
    StmtPtr ParseJump();
    StmtPtr ParseCompound();
    StmtPtr ParseIf();
    StmtPtr ParseCase();
    StmtPtr ParseWhile();
    StmtPtr ParseRepeat();
    StmtPtr ParseFor();
    StmtPtr ParseWith();
    StmtPtr ParseTry();
    StmtPtr ParseExcept(StmtPtr body);
    Handler ParseHandler();
    StmtPtr ParseRaise();
    StmtPtr ParseLoopBody();
    Branch ParseBranch(Operand condition);

    TokenReader& tokens_;
    Scope& scope_;
    ExpressionParser& expressions_;
    int loops_ = 0;    ///< around the current statement
    int handlers_ = 0; ///< `except` parts around it
};

} // namespace qx5::script
