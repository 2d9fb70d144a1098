#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// Adds the settings pages that this program has, in the order of the settings tree.
void RegisterOptionSheets(OptionSheets& sheets);

} // namespace qx5
