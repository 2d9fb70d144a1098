#pragma once

#include "script/host/library.h"
#include "script/runtime/instance.h"

#include <string>

namespace qx5::test {

/// The standard library and `WriteLn`, which adds a line to `output`.
script::Library PrintingLibrary(std::string& output);

/// Throws when the script does not compile.
std::shared_ptr<const script::Program> MustCompile(std::string_view source, const script::Library& library,
                                                   const script::CompileOptions& options = {});

/// What the script's main block writes.
std::string RunScript(std::string_view source);

} // namespace qx5::test
