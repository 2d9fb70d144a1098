#pragma once

#include "platform/file_names.h"

#include <array>
#include <string>
#include <string_view>

namespace qx5 {

inline constexpr std::string_view kCertificateRequestName = "ODETTE_CERTIFICATE_REQUEST";
inline constexpr std::string_view kCertificateDeliverName = "ODETTE_CERTIFICATE_DELIVER";
inline constexpr std::string_view kCertificateReplaceName = "ODETTE_CERTIFICATE_REPLACE";
inline constexpr std::string_view kCommunicationSetupName = "OFTP_COMMUNICATION_SETUP";

/// The virtual file names that no payload may bear.
inline constexpr std::array ReservedNames{kFlagFileName, kCertificateRequestName, kCertificateDeliverName,
                                          kCertificateReplaceName, kCommunicationSetupName};

/// Whether this is one of the shipped ENGDAT and VDA 4951 structure and converter files, in any letter case.
bool IsInternalFile(std::string_view fileName);

/// Steps of a path in the internal ENGDAT document. An empty argument, or a number below 2, selects the first element.
std::string cPartner(std::string_view keyCode = {});
std::string cEngDat(std::string_view version = {});
std::string cEFC(int fileSequenceNumber = 0);

} // namespace qx5
