#pragma once

#include "platform/services.h"

namespace qx5 {

/// Finds the machine's CAPI (`CapiInfo`) and, with more than one controller, makes `ISDNManager`. Without CAPI the
/// start logs once why OFTP over ISDN is disabled. Before the ISDN handler is registered.
void RegisterCapi(Services& services);

} // namespace qx5
