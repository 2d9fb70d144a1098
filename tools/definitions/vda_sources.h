#pragma once

#include "definitions/compiler.h"

namespace qx5::definitions {

/// A VDA structure from a hierarchy of record types, which an entry "vda-records" describes.
void CompileVdaMessage(const SourceLine& entry, const Compiler& compiler);

} // namespace qx5::definitions
