#pragma once

#include "definitions/compiler.h"

namespace qx5::definitions {

/// An X12 structure: the entry's segment table inside the envelope, with the segments of an entry "x12-segments".
void CompileX12Message(const SourceLine& entry, const Compiler& compiler);

} // namespace qx5::definitions
