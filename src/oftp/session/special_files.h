#pragma once

#include <string_view>

namespace qx5 {

/// The virtual file names that OFTP 2 reserves for the exchange of certificates and communication setups.
inline constexpr std::string_view kCommunicationSetupFile = "OFTP_COMMUNICATION_SETUP";

/// True for a name that the certificate exchange or the communication setup reserve.
bool IsReservedFileName(std::string_view virtualName);

} // namespace qx5
