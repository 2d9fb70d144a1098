#pragma once

#include "common/transfer/cert_usage.h"

#include <string>
#include <string_view>

namespace qx5 {

/// The purposes of OFTP 2 other than TLS.
inline constexpr TCertUsageSet kOftp2Usages{TCertUsage::cuOFTP2_FileEncrytion, TCertUsage::cuOFTP2_FileSigning,
                                            TCertUsage::cuOFTP2_EERPSigning, TCertUsage::cuOFTP2_Authentication};

std::string CertUsageToDescription(TCertUsage usage);

/// The names under which the transports keep their certificates.
namespace cert_item {
inline constexpr std::string_view kOftp2 = "oftp2";
inline constexpr std::string_view kOftp2Tls = "oftp2_tls"; ///< the own TLS certificate, always of client 0
inline constexpr std::string_view kAs2 = "as2";
inline constexpr std::string_view kFtps = "ftps";
inline constexpr std::string_view kHttpClient = "httpclient";
} // namespace cert_item

/// An item and the purposes that a screen offers for it.
struct TCertItemIdentifier {
    std::string name;
    TCertUsageSet usages;
};

inline TCertItemIdentifier CertID(std::string_view name, TCertUsageSet usages) {
    return {std::string(name), usages};
}

} // namespace qx5
