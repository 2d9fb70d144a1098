#pragma once

#include "gui/options/message_type_tabs.h"
#include "gui/options/option_sheets.h"

namespace qx5 {

inline constexpr char kEdiSheetId[] = "EDI";
inline constexpr char kMessageTypesSheetId[] = "EDIMsgTypes";

/// Adds the EDI branch of the settings: the general EDI page and below it "Message types", with a tab for each
/// registered message type that `tabs` serves and, below it, the tabs of the type's further classes. The branch is
/// offered while `ediRuns` says so.
void AddEdiOptionSheets(OptionSheets& sheets, std::shared_ptr<const SettingsTabSheetFactory> tabs,
                        std::function<bool()> ediRuns);

/// The tabs of the message types, one for each kind, registered with the factory.
void RegisterMessageTypeTabs(SettingsTabSheetFactory& tabs);

} // namespace qx5
