#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds the own identities, and the VDA message types to `MsgTypList()`.
void RegisterVdaTypes(Services& services);

} // namespace qx5
