#include "script/routine.h"

namespace qx5::script {

std::string Routine::Signature() const {
    std::string text = "(";
    for (const Parameter& parameter : parameters) {
        if (&parameter != parameters.data())
            text += ", ";
        if (parameter.ByReference())
            text += "var ";
        text += parameter.type->name;
    }
    text += ")";
    if (result)
        text += ": " + result->name;
    return text;
}

} // namespace qx5::script
