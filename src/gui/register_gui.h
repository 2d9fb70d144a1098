#pragma once

#include "gui/main/main_window.h"
#include "gui/options/option_sheets.h"

namespace qx5 {

class Services;

/// Adds the settings pages that this program has, in the order of the settings tree.
/// `serviceUnit` is the systemd unit that runs the program as a service.
void RegisterOptionSheets(OptionSheets& sheets, const std::string& serviceUnit);

/// The pages that the window hosts beside its status page. Wires the job and partner wizards that they start.
std::vector<HostedPage> HostedPages();

/// Makes the registry of the partner edit pages, and registers the pages of the transports in it.
/// In `manualMode` the partner dialog keeps its design size.
void RegisterPartnerEditPages(Services& services, bool manualMode);
/// The dialogs that message types open when an operator prints.
void RegisterPrintDialogs(Services& services);

} // namespace qx5
