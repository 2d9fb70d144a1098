#pragma once

#include "platform/path.h"

#include <string>

namespace qx5 {

/// What the service page tells the operator to type for the systemd unit `unit`, fitting the copy of the program that
/// runs from `programFolder` (its bin/): one built in a clone of the sources is installed first, an installed one
/// brought its unit along, which systemd may not know yet where the installation lies apart. `unitKnown`: systemd
/// knows the unit.
std::string ServiceSteps(const std::string& unit, const Path& programFolder, bool unitKnown);

} // namespace qx5
