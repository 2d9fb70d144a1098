#pragma once

#include "common/transfer/transport.h"

#include <string_view>
#include <utility>

// What the reader and the writer of communication setups share.

namespace qx5::comm_setup {

/// In the order in which they are written.
inline constexpr std::pair<TTLSVersion, std::string_view> kTlsVersionNames[] = {{TTLSVersion::tvTLS13, "TLSv1.3"},
                                                                                {TTLSVersion::tvTLS12, "TLSv1.2"},
                                                                                {TTLSVersion::tvTLS11, "TLSv1.1"},
                                                                                {TTLSVersion::tvTLS10, "TLSv1.0"}};

} // namespace qx5::comm_setup
