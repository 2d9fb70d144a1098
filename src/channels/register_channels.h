#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds the channel lock and the registry of transport handlers, which each transport's own `Register…()` fills,
/// and the start-up module "MANAGER", which makes the channel manager from it and stops it at the stage
/// `oisCloseMain`, before the job list ends. After `RegisterJobs`; before the transports.
void RegisterChannels(Services& services);

} // namespace qx5
