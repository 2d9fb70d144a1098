#pragma once

#include "script/host/library.h"
#include "script/program.h"

namespace qx5::script {

struct Compilation {
    std::shared_ptr<const Program> program; ///< none if one of the messages is an error
    std::vector<Message> messages;
};

/// Compiles a script against a library, which the program keeps alive.
Compilation Compile(AnsiView source, const Library& library, const CompileOptions& options = {});

} // namespace qx5::script
