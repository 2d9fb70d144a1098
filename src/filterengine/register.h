#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds the per-file flags, the filter factory with this folder's filters, the engine and the folder poller.
/// Engine and poller run from their `Start` on.
void RegisterFilterEngine(Services& services);

} // namespace qx5
