#pragma once

#include "gui/options/message_type_tabs.h"

namespace qx5 {

/// The tabs of the EDIFACT, X12, flat-file and XML types, one for each data model.
void RegisterSyntaxTabs(SettingsTabSheetFactory& tabs);

} // namespace qx5
