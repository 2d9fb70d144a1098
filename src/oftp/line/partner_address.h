#pragma once

#include <string>
#include <utility>

namespace qx5 {

/// The port of an OFTP partner over TCP/IP when its address names none.
inline constexpr int kDefaultOftpPort = 3305;

/// The host and port of a partner address "host[:port]"; a port that is no number stays part of the host.
std::pair<std::string, int> SplitPartnerAddress(const std::string& address, int defaultPort = kDefaultOftpPort);

} // namespace qx5
