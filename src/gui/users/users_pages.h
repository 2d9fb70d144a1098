#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// The remote users: their accounts for the web interface, the client/server interface and the web service.
OptionSheet UsersOptionSheet();
/// The groups that give remote users their rights.
OptionSheet UserGroupsOptionSheet();

} // namespace qx5
