#pragma once

#include "script/runtime/node.h"
#include "script/type.h"

#include <vector>

// Nodes for the structured statements.

namespace qx5::script {

/// Statements that run one after the other.
using Block = std::vector<StmtPtr>;

/// One `if` of a chain of `else if`, or one arm of a `case`.
struct Branch {
    ExprPtr condition;
    StmtPtr place; ///< never runs: stands for the condition when that fails
    StmtPtr body;
};

/// `on E: SomeClass do …`
struct Handler {
    const Type* type;
    std::size_t slot; ///< receives the exception object
    StmtPtr body;
};

StmtPtr ExpressionStatement(ExprPtr action);
StmtPtr JumpStatement(Flow flow);
StmtPtr BlockStatement(Block statements);
/// Runs the first branch whose condition holds, or else `otherwise`, which may be none.
StmtPtr BranchStatement(std::vector<Branch> branches, StmtPtr otherwise);
StmtPtr WhileStatement(ExprPtr condition, StmtPtr body);
/// `until` is a statement that yields `Flow::Break` to end the loop.
StmtPtr RepeatStatement(StmtPtr body, StmtPtr until);
/// `step` is 1 or -1.
StmtPtr ForStatement(ExprPtr counter, ExprPtr first, ExprPtr last, int step, StmtPtr body);
/// Holds `value` in a hidden slot while `body` runs, for `with` and `case`.
StmtPtr HoldStatement(std::size_t slot, ExprPtr value, StmtPtr body);
/// An error that no handler takes goes to `otherwise`; if that is none, it is raised again.
StmtPtr TryExceptStatement(StmtPtr body, std::vector<Handler> handlers, StmtPtr otherwise);
StmtPtr TryFinallyStatement(StmtPtr body, StmtPtr cleanUp);
/// With no exception object, raises the error that is being handled again.
StmtPtr RaiseStatement(ExprPtr exception);

} // namespace qx5::script
