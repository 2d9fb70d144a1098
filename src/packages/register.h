#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds the package manager with its element kinds.
void RegisterPackages(Services& services);

} // namespace qx5
