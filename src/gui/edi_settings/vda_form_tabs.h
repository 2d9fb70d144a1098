#pragma once

#include "gui/options/message_type_tabs.h"

namespace qx5 {

/// The tabs of the printouts made from delivery notes: transport labels, delivery note form, freight order and JIS
/// labels.
void RegisterVdaFormTabs(SettingsTabSheetFactory& tabs);

} // namespace qx5
