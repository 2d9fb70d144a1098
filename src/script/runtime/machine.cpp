#include "script/runtime/machine.h"

#include "platform/system/stack.h"
#include "script/binding.h"

namespace qx5::script {
namespace {

ScriptError ErrorInFlight() {
    try {
        throw;
    } catch (const ScriptStopped&) {
        throw;
    } catch (const ScriptError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return {Fault::OutOfMemory, "Out of memory"};
    } catch (const std::exception& error) {
        return {ClassName(error), error.what()};
    }
}

} // namespace

HostContext& ContextOf(Machine& machine) {
    return *machine.context;
}

void Machine::Invoke(const Routine& routine, Slots& slots) {
    // Enough for the deepest statement that the compiler accepts, and for a routine of the host below it.
    constexpr std::size_t kStackReserve = std::size_t{1} << 20;
    constexpr std::size_t kMaxDepth = 50000;
    // Local records and arrays are on the heap, which endless recursion would use up long before the stack.
    constexpr std::int64_t kMaxCells = 1 << 23;
    slots.cells_ += routine.cells;
    cells_ += routine.cells;
    if (depth_ > kMaxDepth || cells_ > kMaxCells || FreeStackSpace() < kStackReserve) {
        throw ScriptError(Fault::StackOverflow, "Stack overflow");
    }
    CheckStop();

    const Statement* caller = current;
    Frame frame{slots.values.data(), globals.data(), *this};
    Run(*routine.body, frame);
    current = caller;
}

ScriptError Machine::CurrentError() const {
    ScriptError error = ErrorInFlight();
    if (current)
        error.Locate(current->position, current->routineName);
    return error;
}

void Machine::FreeObject(const Value& value) {
    if (!value.AsObject())
        return;
    const std::shared_ptr<HostObject> object = value.SharedObject();
    LiveObject(value).Free();
    objects_.erase(object);
}

void Machine::FreeObjects() {
    for (const auto& object : objects_) {
        if (!object->IsFreed())
            object->Free();
    }
    objects_.clear();
}

} // namespace qx5::script
