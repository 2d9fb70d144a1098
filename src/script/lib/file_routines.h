#pragma once

#include "platform/ansi_string.h"
#include "platform/path.h"

namespace qx5::script {

/// The file that a script names. Backslashes and slashes both separate folders.
Path PathOf(AnsiView name);

} // namespace qx5::script
