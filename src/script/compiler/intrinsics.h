#pragma once

#include "script/compiler/operand.h"

#include <string_view>

namespace qx5::script {

/// A call of a routine that takes arguments of many types, such as `Length` or `Inc`.
struct IntrinsicCall {
    std::vector<Operand> arguments;
    SourcePos position;
};

/// Such routines cannot be declared in Pascal, so the compiler knows them.
struct Intrinsic {
    std::string_view key;
    std::size_t minArguments;
    std::size_t maxArguments;
    Operand (*compile)(IntrinsicCall&);
    bool takesType = false; ///< the argument may be the name of a type
};

const Intrinsic* FindIntrinsic(std::string_view key);

} // namespace qx5::script
