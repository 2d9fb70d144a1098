#pragma once

#include "script/host/library.h"

namespace qx5::script {

/// The basic types, the usual string, number, variant, exception and date routines, and the stream and list classes.
const Library& StandardLibrary();

} // namespace qx5::script
