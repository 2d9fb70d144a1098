#pragma once

#include "platform/services.h"
#include "programs/qx5/engine_host.h"

namespace qx5 {

/// Adds every floor above the core services, lowest first.
void RegisterEngine(Services& services);

/// Connects what the host observes with the floors that act on it.
EngineHost::Listeners EngineListeners();

} // namespace qx5
