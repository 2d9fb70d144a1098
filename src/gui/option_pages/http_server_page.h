#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// The web interface: on or off, port, temporary folder, HTTPS, and the address that rule mails link to.
OptionSheet HttpServerOptionSheet();

} // namespace qx5
