#include "script/error.h"

#include <utility>

namespace qx5::script {
namespace {

const char* ClassOf(Fault fault) {
    switch (fault) {
    case Fault::OutOfRange: return "ERangeError";
    case Fault::DivideByZero: return "EDivByZero";
    case Fault::MathError: return "EInvalidOp";
    case Fault::NilObject: return "EAccessViolation";
    case Fault::TypeMismatch: return "EInvalidCast";
    case Fault::OutOfMemory: return "EOutOfMemory";
    case Fault::StackOverflow: return "EStackOverflow";
    default: return "Exception";
    }
}

} // namespace

ScriptError::ScriptError(Fault fault, const std::string& message)
    : Exception(message), fault_(fault), className_(ClassOf(fault)) {}

ScriptError::ScriptError(std::string className, const std::string& message)
    : Exception(message), fault_(Fault::Exception), className_(std::move(className)) {}

void ScriptError::Locate(const SourcePos& position, std::string_view routineName) {
    if (position_.row != 0)
        return;
    position_ = position;
    routineName_ = routineName;
}

ScriptStopped::ScriptStopped() : Exception("The script was ended because the program is stopping.") {}

} // namespace qx5::script
