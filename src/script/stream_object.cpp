/*
 * Reaches the host stream behind a script object, and wraps a lent stream in an object of class
 * `TMemoryStream`.
 */
#include "script/stream_object.h"

namespace qx5::script {

Stream& StreamOf(const Value& object) {
    return LiveObject<StreamObject>(object).Get();
}

StreamLoan::StreamLoan(const Program& program, Stream& stream)
    : object_(Value::Object(std::make_shared<StreamObject>(stream))) {
    object_.AsObject()->SetClass(program.ClassNamed("TMemoryStream"));
}

} // namespace qx5::script
