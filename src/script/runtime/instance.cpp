#include "script/runtime/instance.h"

#include "script/runtime/machine.h"

namespace qx5::script {

Instance::Instance(std::shared_ptr<const Program> program, std::stop_token stop, HostContext* context)
    : program_(std::move(program)), machine_(std::make_unique<Machine>(std::move(stop))) {
    machine_->context = context;
    Reset();
}

Instance::~Instance() = default;

void Instance::Reset() {
    machine_->FreeObjects();
    machine_->globals.clear();
    for (const Variable* variable : program_->Globals())
        machine_->globals.push_back(variable->FirstValue());
}

Value& Instance::Global(const Variable& variable) {
    return machine_->globals.at(variable.slot);
}

Value& Instance::Global(std::string_view name) {
    const Variable* variable = program_->FindGlobal(name);
    if (!variable)
        throw std::logic_error("The script has no variable " + std::string(name));
    return Global(*variable);
}

Value Instance::Call(const Routine& routine, std::span<Value> arguments) {
    if (arguments.size() != routine.parameters.size())
        throw std::logic_error("Wrong number of arguments for " + routine.name);
    Machine::Slots slots(*machine_, routine.slotCount);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        slots.values[i] = routine.parameters[i].ByReference() ? Value::Reference(arguments[i]) : arguments[i].Clone();

    machine_->current = routine.body.get();
    try {
        machine_->Invoke(routine, slots);
    } catch (const std::exception&) {
        throw machine_->CurrentError();
    }
    return routine.result ? std::move(slots.values[arguments.size()]) : Value();
}

} // namespace qx5::script
