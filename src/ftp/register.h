#pragma once

#include "platform/services.h"

namespace qx5 {

/// The start-up module "FTP", which makes and registers the FTP partner table, and the
/// FTP transport of the channel manager. After `RegisterChannels`.
void RegisterFtp(Services& services);

} // namespace qx5
