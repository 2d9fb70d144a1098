#pragma once

#include "platform/services.h"

namespace qx5 {

/// Registers the OFTP transports with the channel manager's registry. After `RegisterChannels`.
void RegisterOftp(Services& services);

} // namespace qx5
