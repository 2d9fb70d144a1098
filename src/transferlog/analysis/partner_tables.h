#pragma once

#include "common/partners/partners.h"

namespace qx5::analysis {

/// Registers the main program's partner tables that exist, opened read-only, so that the analyser shows the names
/// of partners that the loaded protocol does not name itself.
void RegisterPartnerTables(TQX5Partners& partners);

} // namespace qx5::analysis
