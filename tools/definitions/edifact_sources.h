#pragma once

#include "definitions/compiler.h"

namespace qx5::definitions {

/// A frame dictionary, from the service segments of an entry "edifact-segments".
void CompileEdifactFrame(const SourceLine& entry, const Compiler& compiler);
/// A message structure without frame, from its segment table and the segments of its release.
void CompileEdifactMessage(const SourceLine& entry, const Compiler& compiler);

} // namespace qx5::definitions
