#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// The root page "!QX5": the transfer protocol, the main window and the default folders of new partners.
OptionSheet GeneralOptionSheet();

} // namespace qx5
