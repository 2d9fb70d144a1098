#pragma once

#include "platform/crypto.h"
#include "platform/pki/certificate.h"
#include "security/cms/cms_result.h"

namespace qx5 {

struct SignOptions {
    HashAlgorithm digest = HashAlgorithm::Sha1;
    bool useUndefSize = true; ///< indefinite lengths and chunks; else DER, for which the input is read twice
    bool detached = false;    ///< the signature alone, in DER
    CertificateList embed;    ///< certificates for the message to carry
    CmsProgress progress;
};

/// Writes CMS signed data (RFC 5652, 5) of any size, in constant memory.
class TMessageSigner {
public:
    /// `signer` comes with its private key.
    explicit TMessageSigner(Certificate signer, SignOptions options = {})
        : signer_(std::move(signer)), options_(std::move(options)) {}

    /// Signs `input` from its position on. It never throws.
    CmsResult Sign(Stream& input, Sink& output);

    /// The text of the exception behind the last failure, if there was one.
    const std::string& ErrorInfo() const { return errorInfo_; }

private:
    void WriteStreamed(Stream& input, Sink& output) const;
    void WriteDer(Stream& input, Sink& output) const;

    Certificate signer_;
    SignOptions options_;
    std::string errorInfo_;
};

} // namespace qx5
