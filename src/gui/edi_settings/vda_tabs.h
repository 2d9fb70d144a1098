#pragma once

#include "gui/options/message_type_tabs.h"

namespace qx5 {

/// The processing tabs of the VDA types: VDA 4905, 4906, 4915, the delivery note 4913 with its printouts, the
/// printouts' own tabs (transport labels, delivery note form, freight order, JIS labels) and the tab of all others.
void RegisterVdaTabs(SettingsTabSheetFactory& tabs);

} // namespace qx5
