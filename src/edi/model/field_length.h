#pragma once

#include "platform/ansi_string.h"

namespace qx5 {

/// The first `maxLength` characters of a field's value; a cut is logged as a warning. 0 is no limit.
AnsiView CutToFieldLength(AnsiView value, int maxLength, AnsiView fieldName);

} // namespace qx5
