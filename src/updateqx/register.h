#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds `UpdaterFactory()` with every update step, in the order in which their groups run them.
void RegisterUpdater(Services& services);

} // namespace qx5
