#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds the copier of the operation log, the main protocol, which the start sequence opens, and the start-up modules
/// "MAINPROT" and "PROTCACHE". It comes after `RegisterFilterEngine`.
void RegisterTransferLog(Services& services);

} // namespace qx5
