#pragma once

#include "platform/services.h"

namespace qx5 {

/// The remote users' message boxes and the client/server interface, with its start-up module "CS2".
void RegisterRemote(Services& services);

} // namespace qx5
