#pragma once

#include "channels/channel_settings.h"
#include "common/settings/setting.h"

namespace qx5 {

// The system's own SFTP server. Whether it runs is `kSFTPServerEnabled`.
inline constexpr Setting<int> kSFTPServerPort{"Odette|SFTP|ServerPort", 22};
/// Seconds without traffic after which a session is closed; 0 or less: never.
inline constexpr Setting<int> kSFTPServerTimeout{"Odette|SFTP|ServerTimeout", 30};

/// A host key of the server: offered while its switch is on and its private key (without pass phrase, its lines in
/// comma text) is stored.
struct SFTPHostKeySetting {
    Setting<bool> enabled;
    Setting<std::string> privateKey;
};

/// In the order in which the server loads them.
inline constexpr SFTPHostKeySetting kSFTPHostKeys[] = {
    {{"Odette|SFTP|ServerAuthDSS", false}, {"Secure|SFTP|ServerAuthDSSKey"}},
    {{"Odette|SFTP|ServerAuthRSA", false}, {"Secure|SFTP|ServerAuthRSAKey"}},
    {{"Odette|SFTP|ServerAuthECDSA", false}, {"Secure|SFTP|ServerAuthECDSAKey"}},
    {{"Odette|SFTP|ServerAuthEdDSA", false}, {"Secure|SFTP|ServerAuthEdDSAKey"}},
};

/// The identification of our SSH software, with the product version for "%s".
inline constexpr std::string_view kSSHSoftwareName = "VelmoraSoftware!QX5/%s";

} // namespace qx5
