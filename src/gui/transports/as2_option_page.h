#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// "AS2 settings": our AS2 identity, the AS2 server and our AS2 certificates.
OptionSheet AS2OptionSheet();

} // namespace qx5
