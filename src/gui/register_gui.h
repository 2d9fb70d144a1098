#pragma once

#include "gui/main/main_window.h"
#include "gui/options/option_sheets.h"

namespace qx5 {

/// Adds the settings pages that this program has, in the order of the settings tree.
void RegisterOptionSheets(OptionSheets& sheets);

/// The pages that the window hosts beside its status page.
std::vector<HostedPage> HostedPages();

} // namespace qx5
