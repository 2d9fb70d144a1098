#pragma once

#include "script/error.h"
#include "script/value.h"

#include <memory>
#include <string_view>
#include <utility>

// Compiled code is a tree of nodes that run themselves. Names are resolved to slots and every operator is chosen for
// its operand types at compile time, so a node does its one job without looking anything up.

namespace qx5::script {

class Machine;

/// One activation of a routine.
struct Frame {
    Value* slots;
    Value* globals;
    Machine& machine;
    Value unused{}; ///< the scratch value for expressions that need none
};

class Expression {
public:
    virtual ~Expression() = default;

    virtual Value Eval(Frame& frame) const = 0;
    /// Shortcuts for ordinal and real expressions.
    virtual std::int64_t Int(Frame& frame) const { return Eval(frame).AsInt(); }
    virtual double Real(Frame& frame) const { return Eval(frame).AsReal(); }
    /// The value where it is stored, or else in `scratch`. Good only until more script code runs.
    virtual Value& Peek(Frame& frame, Value& scratch) const { return scratch = Eval(frame); }
    /// For a variable or a part of one: a reference that stays good whatever code runs.
    virtual Value Bind(Frame& frame) const { return Value::Reference(Place(frame)); }
    /// For a string expression: adds the text to `text`.
    virtual void AppendTo(Frame& frame, AnsiString& text) const {
        Value scratch;
        const AnsiView part = Peek(frame, scratch).AsString();
        CheckedLength(std::ssize(text) + std::ssize(part));
        if (part.size() == 1)
            text.push_back(part.front());
        else
            text += part;
    }

    /// For a variable or a part of one: its storage. Good only until more script code runs.
    Value& Place(Frame& frame) const { return Peek(frame, frame.unused); }
};
using ExprPtr = std::unique_ptr<Expression>;

/// How a statement ended.
enum class Flow { Next, Break, Continue, Exit };

class Statement {
public:
    virtual ~Statement() = default;
    virtual Flow Run(Frame& frame) const = 0;

    SourcePos position;
    std::string_view routineName;
};
using StmtPtr = std::unique_ptr<Statement>;

// Most nodes are a function of the frame that owns its operand nodes.

template <class F>
ExprPtr OrdinalNode(F function) {
    struct Node final : Expression {
        explicit Node(F&& f) : compute(std::move(f)) {}
        Value Eval(Frame& frame) const override { return Value::Integer(compute(frame)); }
        std::int64_t Int(Frame& frame) const override { return compute(frame); }
        F compute;
    };
    return std::make_unique<Node>(std::move(function));
}

template <class F>
ExprPtr RealNode(F function) {
    struct Node final : Expression {
        explicit Node(F&& f) : compute(std::move(f)) {}
        Value Eval(Frame& frame) const override { return Value::Real(compute(frame)); }
        double Real(Frame& frame) const override { return compute(frame); }
        F compute;
    };
    return std::make_unique<Node>(std::move(function));
}

template <class F>
ExprPtr ValueNode(F function) {
    struct Node final : Expression {
        explicit Node(F&& f) : compute(std::move(f)) {}
        Value Eval(Frame& frame) const override { return compute(frame); }
        F compute;
    };
    return std::make_unique<Node>(std::move(function));
}

/// A call that yields nothing.
template <class F>
ExprPtr ActionNode(F function) {
    return OrdinalNode([act = std::move(function)](Frame& frame) {
        act(frame);
        return 0;
    });
}

template <class F>
StmtPtr StatementNode(F function) {
    struct Node final : Statement {
        explicit Node(F&& f) : run(std::move(f)) {}
        Flow Run(Frame& frame) const override { return run(frame); }
        F run;
    };
    return std::make_unique<Node>(std::move(function));
}

} // namespace qx5::script
