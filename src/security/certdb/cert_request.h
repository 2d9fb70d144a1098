#pragma once

#include "platform/pki/certificate_request.h"

namespace qx5 {

/// A request that waits for its certificate, with the private key that the certificate will need.
struct TCertRequest {
    /// `request` comes with its key.
    static TCertRequest Create(const CertificateRequest& request);

    /// The request with its key; none, and an error in the log, when either cannot be read.
    std::optional<CertificateRequest> GetCSR() const;

    Bytes fingerPrint; ///< SHA-1
    std::string pem;
    std::string keyData; ///< encrypted by the secure store
};

} // namespace qx5
