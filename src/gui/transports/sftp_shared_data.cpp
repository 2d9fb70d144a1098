/*
 * Looks up the shared role, falling back to both roles without shared data.
 */
#include "gui/transports/sftp_shared_data.h"

namespace qx5 {

TSFTPPartnerMode SharedSftpMode(const TfrPartnerEditPage& page) {
    const auto* shared = page.GetSharedData<TSFTPSharedData>();
    return shared ? shared->mode : TSFTPPartnerMode::pmClientServer;
}

} // namespace qx5
