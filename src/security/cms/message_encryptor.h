#pragma once

#include "platform/pki/certificate.h"
#include "platform/pki/content_cipher.h"
#include "security/cms/cms_result.h"

namespace qx5 {

struct EncryptOptions {
    CipherAlgorithm cipher = CipherAlgorithm::Aes128;
    bool useUndefSize = true; ///< indefinite lengths and chunks; else DER
    CmsProgress progress;
};

/// Writes CMS enveloped data (RFC 5652, 6) of any size, in constant memory, with RSA key transport.
class TMessageEncryptor {
public:
    explicit TMessageEncryptor(CertificateList recipients, EncryptOptions options = {})
        : recipients_(std::move(recipients)), options_(std::move(options)) {}

    /// Encrypts `input` from its position on. It never throws.
    CmsResult Encrypt(Stream& input, Sink& output);

    /// The text of the exception behind the last failure, if there was one.
    const std::string& ErrorInfo() const { return errorInfo_; }

private:
    void Write(Stream& input, Sink& output) const;

    CertificateList recipients_;
    EncryptOptions options_;
    std::string errorInfo_;
};

} // namespace qx5
