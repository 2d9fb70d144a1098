#pragma once

#include "platform/pki/distinguished_name.h"
#include "platform/pki/private_key.h"

#include <memory>
#include <optional>

struct X509_req_st;

namespace qx5 {

/// A PKCS #10 request for a certificate, with or without its private key. Copies are cheap.
class CertificateRequest {
public:
    /// Throws `EPkiError` when `pem` is no request.
    static CertificateRequest FromPem(std::string_view pem);

    std::string ToPem() const;
    /// The SHA-1 of the encoded request.
    Bytes Fingerprint() const;
    DistinguishedName Subject() const;

    const std::optional<PrivateKey>& Key() const { return key_; }
    /// Throws `EPkiError` when `key` is not the one that the request is for.
    CertificateRequest WithKey(const PrivateKey& key) const;

    X509_req_st* Native() const { return request_.get(); }

private:
    CertificateRequest() = default;

    std::shared_ptr<X509_req_st> request_;
    std::optional<PrivateKey> key_;
};

} // namespace qx5
