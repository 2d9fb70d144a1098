#pragma once

#include "platform/services.h"

namespace qx5 {

/// The start-up module "SFTP", which declares the settings and makes and registers the SFTP partner table, and the
/// SFTP transport of the channel manager. After `RegisterChannels`.
void RegisterSftp(Services& services);

} // namespace qx5
