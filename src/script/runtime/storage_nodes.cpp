#include "script/runtime/storage_nodes.h"

#include "script/runtime/machine.h"

namespace qx5::script {
namespace {

/// Reads through `Derived::Peek` without a second virtual call.
template <class Derived>
class StoredNode : public Expression {
public:
    Value Eval(Frame& frame) const final {
        Value scratch;
        return Self().Peek(frame, scratch);
    }
    std::int64_t Int(Frame& frame) const final {
        Value scratch;
        return Self().Peek(frame, scratch).AsInt();
    }
    double Real(Frame& frame) const final {
        Value scratch;
        return Self().Peek(frame, scratch).AsReal();
    }

private:
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
};

class Literal final : public StoredNode<Literal> {
public:
    explicit Literal(Value value) : value_(std::move(value)) {}
    Value& Peek(Frame&, Value&) const override { return value_; }

private:
    mutable Value value_; // never written: the compiler refuses assignments to constants
};

template <Variable::Storage storage>
class Slot final : public StoredNode<Slot<storage>> {
public:
    explicit Slot(std::size_t slot) : slot_(slot) {}

    Value& Peek(Frame& frame, Value&) const override {
        if constexpr (storage == Variable::Storage::Global)
            return frame.globals[slot_];
        if constexpr (storage == Variable::Storage::Local)
            return frame.slots[slot_];
        return frame.slots[slot_].Target();
    }

private:
    std::size_t slot_;
};

std::size_t CheckedIndex(std::int64_t index, std::int64_t low, std::size_t size) {
    const std::uint64_t offset = static_cast<std::uint64_t>(index) - static_cast<std::uint64_t>(low);
    if (offset >= size)
        throw ScriptError(Fault::OutOfRange, "Index " + std::to_string(index) + " is out of range");
    return offset;
}

/// The index is computed before the array is looked at, since computing it may resize the array.
class Item final : public StoredNode<Item> {
public:
    Item(ExprPtr container, ExprPtr index, std::int64_t low)
        : container_(std::move(container)), index_(std::move(index)), low_(low) {}

    Value& Peek(Frame& frame, Value& scratch) const override {
        const std::int64_t index = index_->Int(frame);
        return At(container_->Peek(frame, scratch), index);
    }

    Value Bind(Frame& frame) const override {
        const std::int64_t index = index_->Int(frame);
        const Value& container = container_->Place(frame);
        return Value::Reference(At(container, index), container);
    }

private:
    Value& At(const Value& container, std::int64_t index) const {
        const std::span<Value> items = container.Items();
        return items[CheckedIndex(index, low_, items.size())];
    }

    ExprPtr container_;
    ExprPtr index_;
    std::int64_t low_;
};

void Evaluate(const std::vector<ExprPtr>& arguments, Frame& frame, Machine::Slots& slots) {
    for (std::size_t i = 0; i < arguments.size(); ++i)
        slots.values[i] = arguments[i]->Eval(frame);
}

/// Calls a routine of the script. Ordinals go in and out without a whole value being made of them.
class ScriptCall final : public Expression {
public:
    ScriptCall(const Routine& routine, std::vector<ExprPtr> arguments) : routine_(routine) {
        for (const Parameter& parameter : routine.parameters) {
            const bool ordinal = parameter.type->IsOrdinal() && !parameter.ByReference();
            arguments_.push_back({std::move(arguments[arguments_.size()]), ordinal});
        }
    }

    Value Eval(Frame& frame) const override {
        Machine::Slots slots(frame.machine, routine_.slotCount);
        return std::move(Call(frame, slots));
    }
    std::int64_t Int(Frame& frame) const override {
        Machine::Slots slots(frame.machine, routine_.slotCount);
        return Call(frame, slots).AsInt();
    }

private:
    struct Argument {
        ExprPtr code;
        bool ordinal;
    };

    /// Gives the result's slot.
    Value& Call(Frame& frame, Machine::Slots& slots) const {
        Value* slot = slots.values.data();
        for (const auto& [code, ordinal] : arguments_) {
            if (ordinal)
                slot->SetInt(code->Int(frame));
            else
                *slot = code->Eval(frame);
            ++slot;
        }
        frame.machine.Invoke(routine_, slots);
        return routine_.result ? *slot : frame.unused;
    }

    const Routine& routine_;
    std::vector<Argument> arguments_;
};

} // namespace

ExprPtr ConstantNode(Value value) {
    return std::make_unique<Literal>(std::move(value));
}

ExprPtr VariableNode(Variable::Storage storage, std::size_t slot) {
    using enum Variable::Storage;
    if (storage == Global)
        return std::make_unique<Slot<Global>>(slot);
    if (storage == Local)
        return std::make_unique<Slot<Local>>(slot);
    return std::make_unique<Slot<Reference>>(slot);
}

ExprPtr FieldNode(ExprPtr record, std::size_t index) {
    return ItemNode(std::move(record), ConstantNode(Value::Integer(static_cast<std::int64_t>(index))), 0);
}

ExprPtr ItemNode(ExprPtr array, ExprPtr index, std::int64_t low) {
    return std::make_unique<Item>(std::move(array), std::move(index), low);
}

ExprPtr CharAtNode(ExprPtr text, ExprPtr index) {
    return OrdinalNode([text = std::move(text), index = std::move(index)](Frame& frame) {
        const std::int64_t at = index->Int(frame);
        Value scratch;
        const AnsiView characters = text->Peek(frame, scratch).AsString();
        return static_cast<unsigned char>(characters[CheckedIndex(at, 1, characters.size())]);
    });
}

ExprPtr SetCharAtNode(ExprPtr text, ExprPtr index, ExprPtr character) {
    return ActionNode([text = std::move(text), index = std::move(index), value = std::move(character)](Frame& frame) {
        const auto code = static_cast<char>(value->Int(frame));
        const std::int64_t at = index->Int(frame);
        AnsiString& characters = text->Place(frame).OwnString();
        characters[CheckedIndex(at, 1, characters.size())] = code;
    });
}

// The value is computed first: computing it may move the target.
ExprPtr AssignNode(const Type& type, ExprPtr target, ExprPtr value) {
    if (type.IsOrdinal()) {
        return ActionNode([target = std::move(target), value = std::move(value)](Frame& frame) {
            const std::int64_t ordinal = value->Int(frame);
            target->Place(frame).SetInt(ordinal);
        });
    }
    if (type.Is(Type::Kind::Real)) {
        return ActionNode([target = std::move(target), value = std::move(value)](Frame& frame) {
            const double number = value->Real(frame);
            target->Place(frame).SetReal(number);
        });
    }
    if (type.IsBlock()) {
        return ActionNode([target = std::move(target), value = std::move(value)](Frame& frame) {
            const Value block = value->Eval(frame);
            target->Place(frame).Assign(block);
        });
    }
    return ActionNode([target = std::move(target), value = std::move(value)](Frame& frame) {
        Value result = value->Eval(frame);
        target->Place(frame) = std::move(result);
    });
}

ExprPtr ReferenceNode(ExprPtr variable) {
    return ValueNode([variable = std::move(variable)](Frame& frame) { return variable->Bind(frame); });
}

ExprPtr CallNode(const Routine& routine, std::vector<ExprPtr> arguments) {
    if (routine.native) {
        return ValueNode([&routine, arguments = std::move(arguments)](Frame& frame) {
            Machine::Slots slots(frame.machine, arguments.size());
            Evaluate(arguments, frame, slots);
            return routine.native(Args{slots.values, frame.machine});
        });
    }
    return std::make_unique<ScriptCall>(routine, std::move(arguments));
}

ExprPtr ConstructNode(const Type& type, ExprPtr call) {
    return ValueNode([&type, call = std::move(call)](Frame& frame) {
        Value object = call->Eval(frame);
        object.AsObject()->SetClass(type);
        frame.machine.Adopt(object.SharedObject());
        return object;
    });
}

Value ConcatNode::Eval(Frame& frame) const {
    AnsiString text;
    for (const ExprPtr& part : parts_)
        part->AppendTo(frame, text);
    return Value::String(std::move(text));
}

std::vector<ExprPtr> ConcatNode::TakeParts(ExprPtr text) {
    if (auto* joined = dynamic_cast<ConcatNode*>(text.get()))
        return std::move(joined->parts_);
    std::vector<ExprPtr> parts;
    parts.push_back(std::move(text));
    return parts;
}

ExprPtr ConcatNode::AppendToFirst(std::vector<ExprPtr> parts) {
    return ActionNode([parts = std::move(parts)](Frame& frame) {
        Value head = parts.front()->Eval(frame);
        AnsiString tail;
        for (std::size_t i = 1; i < parts.size(); ++i)
            parts[i]->AppendTo(frame, tail);
        CheckedLength(std::ssize(head.AsString()) + std::ssize(tail));

        // Moving the old text back leaves it unshared, even if computing the tail has changed the variable.
        Value& target = parts.front()->Place(frame);
        target = std::move(head);
        target.OwnString() += tail;
    });
}

} // namespace qx5::script
