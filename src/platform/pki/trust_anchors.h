#pragma once

#include "platform/pki/certificate.h"
#include "platform/pki/validity_reason.h"

#include <memory>

struct x509_store_st;

namespace qx5 {

/// A certificate with its issuers, and what is wrong with each.
struct CheckedChain {
    struct Link {
        Certificate certificate;
        TValidityReasons faults;
    };

    /// The faults of all links.
    TValidityReasons Faults() const;

    std::vector<Link> links; ///< from the certificate up to the first trusted one, or as far as issuers were found
};

/// The certificates at which a chain may end; they need not be roots. It never changes, so any thread may use it.
class TrustAnchors {
public:
    struct Query {
        SystemTime moment;
        CertificateList intermediates;    ///< may complete a chain, but are not trusted
        bool waiveIssuerKeyUsage = false; ///< accepts a CA whose key usage lacks certificate signing
    };

    explicit TrustAnchors(CertificateList certificates);

    const CertificateList& Certificates() const { return certificates_; }
    bool Contains(const Certificate& certificate) const;

    /// Builds and checks the chain (RFC 5280, 6.1), all but revocation. A self-signed certificate is a chain of its
    /// own, which is sound whether or not it is trusted.
    CheckedChain Check(const Certificate& certificate, const Query& query) const;

private:
    CertificateList certificates_;
    std::shared_ptr<x509_store_st> store_;
};

} // namespace qx5
