#pragma once

#include "script/routine.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qx5::script {

struct Constant {
    const Type* type;
    Value value;
};

/// What a name stands for.
using Symbol = std::variant<Constant, const Type*, const Variable*, const Routine*>;
using SymbolTable = std::unordered_map<std::string, Symbol>;

/// A name as symbol tables hold it: in upper case.
std::string KeyOf(std::string_view name);

/// The top-level names of a library or program, on top of those of the library that it builds on.
/// Owns the types, variables and routines; none of them ever moves.
class Declarations {
public:
    explicit Declarations(std::shared_ptr<const Declarations> base);

    const Symbol* Find(const std::string& key) const;
    /// Throws `std::logic_error` if there is no such type.
    const Type& TypeNamed(std::string_view name) const;
    const Declarations& Base() const { return *base_; }
    SymbolTable& OwnSymbols() { return symbols_; }
    const SymbolTable& OwnSymbols() const { return symbols_; }

    Type& Keep(Type type) { return types_.emplace_back(std::move(type)); }
    Routine& Keep(Routine routine) { return routines_.emplace_back(std::move(routine)); }
    /// Gives the variable its slot.
    Variable& KeepGlobal(Variable variable);

    /// All global variables by slot, those of the base first.
    const std::vector<const Variable*>& Globals() const { return globals_; }

private:
    std::shared_ptr<const Declarations> base_;
    SymbolTable symbols_;
    std::deque<Type> types_;
    std::deque<Variable> variables_;
    std::deque<Routine> routines_;
    std::vector<const Variable*> globals_;
};

} // namespace qx5::script
