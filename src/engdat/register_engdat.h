#pragma once

#include "platform/services.h"

namespace qx5 {

class TEngdatManager;

/// The store of the running program, or none before its module has started.
TEngdatManager* EngDatManager();

/// Registers the start-up module "ENGDATMAN", and the store as the partners' source of ENGDAT settings.
void RegisterEngdat(Services& services);

} // namespace qx5
