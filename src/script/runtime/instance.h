#pragma once

#include "script/program.h"

#include <span>
#include <stop_token>

namespace qx5::script {

/// A program with its global variables and objects, for one thread.
///
/// A failure that the script does not handle comes out as `ScriptError`. Once `stop` is triggered, a running script
/// ends with `ScriptStopped` at its next loop pass or call.
class Instance {
public:
    /// `context` must be of the type that the routines of the program's library ask for.
    explicit Instance(std::shared_ptr<const Program> program, std::stop_token stop = {},
                      HostContext* context = nullptr);
    ~Instance();

    const Program& GetProgram() const { return *program_; }

    /// Gives all global variables their first values and frees the objects that the script has left.
    void Reset();

    /// What is stored must fit the variable's type.
    Value& Global(const Variable& variable);
    /// Throws `std::logic_error` if there is no such variable.
    Value& Global(std::string_view name);

    void RunMainBlock() { Call(program_->MainBlock()); }
    /// Calls a routine of the script whose `Signature` the arguments fit. `var` parameters change them in place.
    Value Call(const Routine& routine, std::span<Value> arguments = {});

private:
    std::shared_ptr<const Program> program_;
    std::unique_ptr<Machine> machine_;
};

} // namespace qx5::script
