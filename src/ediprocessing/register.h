#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds the start-up module "EDI", the bridge that transports and filters hand files to, and the EDI filters.
/// It needs the filter engine, the automation and the EDI libraries.
void RegisterEdiProcessing(Services& services);

} // namespace qx5
