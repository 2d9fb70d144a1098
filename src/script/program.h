#pragma once

#include "script/declarations.h"

#include <functional>
#include <memory>
#include <optional>

namespace qx5::script {

/// What a kind of script is allowed to contain.
struct CompileOptions {
    bool mainBlockOptional = false; ///< also its `begin` and its `end.` each
    bool acceptUnits = true;        ///< `uses` may name any unit, to no effect
    bool acceptRegistry = true;     ///< global variables may carry the directive REGISTRY
    /// Asked for each routine of the script; a text in answer is an error at its declaration.
    std::function<std::optional<std::string>(const Routine&)> checkRoutine{};
};

/// A compiled script. It never changes, so any number of instances can run it, on any threads.
class Program {
public:
    Program(std::shared_ptr<const Declarations> declarations, const Routine& mainBlock)
        : declarations_(std::move(declarations)), mainBlock_(mainBlock) {}

    /// A routine that the script itself declares, whatever the case of `name`.
    const Routine* FindRoutine(std::string_view name) const;
    /// A global variable of the library or the script. Where both have the name, the library's.
    const Variable* FindGlobal(std::string_view name) const;
    const std::vector<const Variable*>& Globals() const { return declarations_->Globals(); }
    const Routine& MainBlock() const { return mainBlock_; }
    /// A class of the library.
    const Type& ClassNamed(std::string_view name) const;

private:
    std::shared_ptr<const Declarations> declarations_;
    const Routine& mainBlock_;
};

} // namespace qx5::script
