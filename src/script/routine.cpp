#include "script/routine.h"

namespace qx5::script {
namespace {

/// A script may call a type of its own "Variant"; that must not pass for the real one.
std::string Spelling(const Type& type) {
    return type.declared ? "type " + type.name : type.name;
}

} // namespace

std::string Routine::Signature() const {
    std::string text = "(";
    for (const Parameter& parameter : parameters) {
        if (&parameter != parameters.data())
            text += ", ";
        if (parameter.ByReference())
            text += "var ";
        text += Spelling(*parameter.type);
    }
    text += ")";
    if (result)
        text += ": " + Spelling(*result);
    return text;
}

} // namespace qx5::script
