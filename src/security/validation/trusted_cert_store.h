#pragma once

#include "platform/pki/certificate.h"

#include <optional>
#include <string>

namespace qx5 {

/// A named source of certificates, such as those that the validator trusts.
class TTrustedCertStore {
public:
    virtual ~TTrustedCertStore() = default;

    virtual std::string GetName() const = 0;
    virtual CertificateList Certificates() const = 0;

    bool Contains(const Certificate& certificate) const;
};

/// The certificate with that SHA-1 or MD5 fingerprint, told apart by their sizes.
std::optional<Certificate> FindByFingerprint(const CertificateList& certificates, BytesView fingerprint);

} // namespace qx5
