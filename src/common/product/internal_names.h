/*
 * Defines fixed virtual file names and gathers them, with the flag file's name, in one array.
 */
#pragma once

#include "platform/file_names.h"

#include <array>
#include <string_view>

namespace qx5 {

// A further name is reserved only when it is also put into ReservedNames, whose length follows
// from its entries.
inline constexpr std::string_view kCertificateRequestName = "ODETTE_CERTIFICATE_REQUEST";
inline constexpr std::string_view kCertificateDeliverName = "ODETTE_CERTIFICATE_DELIVER";
inline constexpr std::string_view kCertificateReplaceName = "ODETTE_CERTIFICATE_REPLACE";
inline constexpr std::string_view kCommunicationSetupName = "OFTP_COMMUNICATION_SETUP";

/// The virtual file names that no payload may bear.
inline constexpr std::array ReservedNames{kFlagFileName, kCertificateRequestName, kCertificateDeliverName,
                                          kCertificateReplaceName, kCommunicationSetupName};

} // namespace qx5
