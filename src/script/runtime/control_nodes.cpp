#include "script/runtime/control_nodes.h"

#include "platform/scope_exit.h"
#include "script/runtime/machine.h"

#include <optional>

namespace qx5::script {
namespace {

/// Runs a loop's body once. Returns how the loop ends, or nothing if it goes on.
std::optional<Flow> RunPass(const Statement& body, Frame& frame) {
    frame.machine.CheckStop();
    const Flow flow = frame.machine.Run(body, frame);
    if (flow == Flow::Break)
        return Flow::Next;
    if (flow == Flow::Exit)
        return Flow::Exit;
    return std::nullopt;
}

/// Runs the guarded part of a `try`. Returns the error that ended it, if any.
std::optional<ScriptError> RunGuarded(const Statement& body, Frame& frame, Flow& flow) {
    try {
        flow = frame.machine.Run(body, frame);
        return std::nullopt;
    } catch (const std::exception&) {
        return frame.machine.CurrentError();
    }
}

/// While the result lives, the error is the one that `ExceptionParam` and a bare `raise` refer to.
auto Handling(Machine& machine, const ScriptError& error) {
    return ScopeExit([&machine, outer = std::exchange(machine.handled, &error)] { machine.handled = outer; });
}

/// Every exception class derives straight from `Exception`, which takes all errors.
bool Takes(const Handler& handler, const ScriptError& error) {
    return handler.type->name == "Exception" || handler.type->name == error.ClassName();
}

Flow RunHandler(const Handler& handler, const ScriptError& error, Frame& frame) {
    auto object = std::make_shared<ExceptionObject>(ToAnsi(error.what()), error.ClassName());
    object->SetClass(*handler.type);
    frame.slots[handler.slot] = Value::Object(std::move(object));
    return frame.machine.Run(*handler.body, frame);
}

} // namespace

StmtPtr ExpressionStatement(ExprPtr action) {
    return StatementNode([action = std::move(action)](Frame& frame) {
        action->Int(frame);
        return Flow::Next;
    });
}

StmtPtr JumpStatement(Flow flow) {
    return StatementNode([flow](Frame&) { return flow; });
}

StmtPtr BlockStatement(Block statements) {
    return StatementNode([statements = std::move(statements)](Frame& frame) {
        for (const StmtPtr& statement : statements) {
            if (const Flow flow = frame.machine.Run(*statement, frame); flow != Flow::Next)
                return flow;
        }
        return Flow::Next;
    });
}

StmtPtr BranchStatement(std::vector<Branch> branches, StmtPtr otherwise) {
    return StatementNode([branches = std::move(branches), otherwise = std::move(otherwise)](Frame& frame) {
        for (const Branch& branch : branches) {
            frame.machine.current = branch.place.get();
            if (branch.condition->Int(frame))
                return frame.machine.Run(*branch.body, frame);
        }
        return otherwise ? frame.machine.Run(*otherwise, frame) : Flow::Next;
    });
}

StmtPtr WhileStatement(ExprPtr condition, StmtPtr body) {
    return StatementNode([condition = std::move(condition), body = std::move(body)](Frame& frame) {
        const Statement* loop = frame.machine.current;
        while (condition->Int(frame)) {
            if (const auto end = RunPass(*body, frame))
                return *end;
            frame.machine.current = loop;
        }
        return Flow::Next;
    });
}

StmtPtr RepeatStatement(StmtPtr body, StmtPtr until) {
    return StatementNode([body = std::move(body), until = std::move(until)](Frame& frame) {
        do {
            if (const auto end = RunPass(*body, frame))
                return *end;
        } while (frame.machine.Run(*until, frame) != Flow::Break);
        return Flow::Next;
    });
}

StmtPtr ForStatement(ExprPtr counter, ExprPtr first, ExprPtr last, int step, StmtPtr body) {
    return StatementNode([counter = std::move(counter), first = std::move(first), last = std::move(last), step,
                          body = std::move(body)](Frame& frame) {
        const std::int64_t from = first->Int(frame);
        const std::int64_t to = last->Int(frame);
        if (step > 0 ? from > to : from < to)
            return Flow::Next;

        Value& variable = counter->Place(frame);
        for (std::int64_t i = from;; i += step) {
            variable.SetInt(i);
            if (const auto end = RunPass(*body, frame))
                return *end;
            if (i == to)
                return Flow::Next;
        }
    });
}

StmtPtr HoldStatement(std::size_t slot, ExprPtr value, StmtPtr body) {
    return StatementNode([slot, value = std::move(value), body = std::move(body)](Frame& frame) {
        frame.slots[slot] = value->Eval(frame);
        const Flow flow = frame.machine.Run(*body, frame);
        frame.slots[slot] = {};
        return flow;
    });
}

StmtPtr TryExceptStatement(StmtPtr body, std::vector<Handler> handlers, StmtPtr otherwise) {
    return StatementNode(
        [body = std::move(body), handlers = std::move(handlers), otherwise = std::move(otherwise)](Frame& frame) {
            Flow flow = Flow::Next;
            const std::optional<ScriptError> error = RunGuarded(*body, frame, flow);
            if (!error)
                return flow;

            const auto handling = Handling(frame.machine, *error);
            for (const Handler& handler : handlers) {
                if (Takes(handler, *error))
                    return RunHandler(handler, *error, frame);
            }
            if (!otherwise)
                throw *error;
            return frame.machine.Run(*otherwise, frame);
        });
}

StmtPtr TryFinallyStatement(StmtPtr body, StmtPtr cleanUp) {
    return StatementNode([body = std::move(body), cleanUp = std::move(cleanUp)](Frame& frame) {
        Flow flow = Flow::Next;
        if (const std::optional<ScriptError> error = RunGuarded(*body, frame, flow)) {
            const auto handling = Handling(frame.machine, *error);
            frame.machine.Run(*cleanUp, frame);
            throw *error;
        }
        const Flow jump = frame.machine.Run(*cleanUp, frame);
        return jump == Flow::Next ? flow : jump;
    });
}

StmtPtr RaiseStatement(ExprPtr exception) {
    return StatementNode([exception = std::move(exception)](Frame& frame) -> Flow {
        if (!exception)
            throw *frame.machine.handled;
        const Value value = exception->Eval(frame);
        const auto& object = LiveObject<ExceptionObject>(value);
        const ScriptError error(object.ClassName(), ToUtf8(object.message));
        frame.machine.FreeObject(value);
        throw error;
    });
}

} // namespace qx5::script
