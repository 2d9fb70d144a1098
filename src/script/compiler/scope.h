#pragma once

#include "script/compiler/lexer.h"
#include "script/declarations.h"

#include <deque>
#include <optional>
#include <unordered_set>

namespace qx5::script {

/// The names that are visible at the place that is being compiled.
class Scope {
public:
    /// A record or object whose members a `with` statement makes visible.
    struct Opened {
        Variable holder;
        bool stored; ///< the holder refers to a variable, not to a computed value
    };

    explicit Scope(Declarations& declarations) : declarations_(declarations) {}

    Declarations& Owner() { return declarations_; }

    /// Starts and ends the body of a routine or the main block. Names declared in between are local.
    void EnterRoutine(Routine& routine);
    void LeaveRoutine();
    /// None at the top level.
    const Routine* CurrentRoutine() const { return routine_; }

    /// Starts and ends the statement of a `with` or of an exception handler.
    void EnterBlock(std::optional<Opened> opened = {});
    void LeaveBlock() { levels_.pop_back(); }

    /// Fails if the name is taken on the current level.
    void Declare(const std::string& name, const SourcePos& position, Symbol symbol);
    /// Gives the variable a slot, global or local, and declares it.
    Variable& DeclareVariable(Variable variable);
    /// A local slot without a name.
    std::size_t NewSlot() { return routine_->slotCount++; }

    /// The innermost meaning of a name: a symbol, or a member of something opened, or neither.
    struct Meaning {
        const Symbol* symbol = nullptr;
        const Opened* opened = nullptr;
    };
    Meaning Find(const std::string& key) const;

    /// The variable `Result` of the current function.
    const Variable* result = nullptr;
    std::unordered_set<const Variable*> usedLocals;

private:
    struct Level {
        SymbolTable symbols;
        std::optional<Opened> opened;
    };

    Declarations& declarations_;
    Routine* routine_ = nullptr;
    std::deque<Level> levels_;
    std::deque<Variable> locals_;
};

} // namespace qx5::script
