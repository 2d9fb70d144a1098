#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds the start-up modules "SECURITY1" and "SECURITY2", which run the certificate database, and CMS compression.
/// After `RegisterFilterEngine`, it also adds the four security filters.
void RegisterSecurity(Services& services);

} // namespace qx5
