#pragma once

#include "script/host_object.h"
#include "script/routine.h"
#include "script/runtime/node.h"

#include <stop_token>
#include <unordered_set>
#include <vector>

namespace qx5::script {

/// The state of one running script: its variables, its call stack and the objects that it has made.
class Machine {
public:
    explicit Machine(std::stop_token stop = {}) : stop_(std::move(stop)) {}
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine() { FreeObjects(); }

    /// The slots of one call, for as long as it lasts. They do not move while further calls come and go.
    class Slots {
    public:
        Slots(Machine& machine, std::size_t count) : machine_(machine) {
            if (machine.depth_ == machine.stack_.size())
                machine.stack_.emplace_back();
            std::vector<Value>& level = machine.stack_[machine.depth_];
            if (level.size() < count)
                level.resize(count);
            values = std::span(level.data(), count);
            ++machine.depth_;
        }
        Slots(const Slots&) = delete;
        Slots& operator=(const Slots&) = delete;
        ~Slots() {
            for (Value& value : values)
                value = {};
            --machine_.depth_;
            machine_.cells_ -= cells_;
        }

        std::span<Value> values;

    private:
        friend Machine;
        Machine& machine_;
        std::int64_t cells_ = 0;
    };

    /// Runs a routine of the script whose arguments are in `slots`.
    void Invoke(const Routine& routine, Slots& slots);

    /// Runs a statement and notes it as the place of any failure.
    Flow Run(const Statement& statement, Frame& frame) {
        current = &statement;
        return statement.Run(frame);
    }

    /// Called in every loop and call.
    void CheckStop() const {
        if (stop_.stop_requested())
            throw ScriptStopped();
    }

    /// Inside a catch block: the exception in flight as a script error with its place. Rethrows `ScriptStopped`.
    ScriptError CurrentError() const;

    /// Keeps an object made by the script until the script frees it or ends.
    void Adopt(std::shared_ptr<HostObject> object) { objects_.insert(std::move(object)); }
    /// `Free`: does nothing for nil, raises for a freed object.
    void FreeObject(const Value& value);
    void FreeObjects();

    std::vector<Value> globals;
    HostContext* context = nullptr;
    const Statement* current = nullptr;
    const ScriptError* handled = nullptr; ///< inside `except` or `finally`: the error that led there

private:
    std::stop_token stop_;
    std::vector<std::vector<Value>> stack_;
    std::size_t depth_ = 0;
    std::int64_t cells_ = 0; ///< of all running calls
    std::unordered_set<std::shared_ptr<HostObject>> objects_;
};

} // namespace qx5::script
