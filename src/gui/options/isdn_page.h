#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// How OFTP over ISDN answers and places calls, and which ISDN controllers it uses. Below the OFTP options.
OptionSheet IsdnOptionSheet();

} // namespace qx5
