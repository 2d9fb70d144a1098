#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds what everything else runs on: the main loop (of the calling thread), the timer thread, the claim table and the
/// login throttle. It comes first, so that it ends last.
void RegisterFoundation(Services& services);

} // namespace qx5
