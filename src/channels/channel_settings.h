#pragma once

#include "common/settings/setting.h"
#include "common/transfer/transport.h"

#include <array>

namespace qx5 {

/// How many connections of each transport may run at once, in and out together ("Odette|Channels|TCPIP" ...).
/// Callers beyond that are refused; their number is bounded by the same count.
inline constexpr int kDefaultChannelCount = 32;

inline constexpr std::array<Setting<int>, 6> kChannelCounts{{
    {"Odette|Channels|ISDN", kDefaultChannelCount},
    {"Odette|Channels|TCPIP", kDefaultChannelCount},
    {"Odette|Channels|TLS", kDefaultChannelCount},
    {"Odette|Channels|SFTP", kDefaultChannelCount},
    {"Odette|Channels|AS2", kDefaultChannelCount},
    {"Odette|Channels|FTP", kDefaultChannelCount},
}};

inline constexpr const Setting<int>& ChannelCountSetting(TL3Type type) {
    return kChannelCounts[static_cast<std::size_t>(type)];
}

/// The configured count, at least 0 and at most 1024.
int ConfiguredChannelCount(TL3Type type);

/// The servers of the other transports, which the manager starts only when they are switched on.
inline constexpr Setting<bool> kSFTPServerEnabled{"Odette|SFTP|ServerEnabled", false};
inline constexpr Setting<bool> kAS2ServerEnabled{"Odette|AS2|EnableServer", false};

} // namespace qx5
