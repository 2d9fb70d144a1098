#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// Where trusted issuers come from and how strictly certificates are checked.
OptionSheet SecurityOptionSheet();

} // namespace qx5
