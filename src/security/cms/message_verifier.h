#pragma once

#include "security/cms/cert_identifier.h"
#include "security/cms/cms_result.h"

namespace qx5 {

struct VerifyOptions {
    /// Also accepts a signer whose certificate the message itself carries. Anybody can make such a message, so the
    /// caller must then judge `SignerCertificates`.
    bool useEmbeddedCertificates = false;
    CmsProgress progress;
};

/// Checks CMS signed data (RFC 5652, 5) and authenticated data (9) of any size, in one pass and constant memory.
/// Signed data passes only when it has a signer and every signer is verified.
class TMessageVerifier {
public:
    /// `storage` holds the certificates that may have signed; they are not validated here.
    explicit TMessageVerifier(CertificateList storage, VerifyOptions options = {})
        : storage_(std::move(storage)), options_(std::move(options)) {}

    /// Verifies the message at the position of `input` and writes its content to `output`, if there is one, whatever
    /// the result. It never throws.
    CmsResult Verify(Stream& input, Sink* output);
    /// Verifies a signature that lies apart from what it signs: `content` from its position on.
    CmsResult VerifyDetached(Stream& signature, Stream& content);

    /// Whom the last message named as its signers.
    const std::vector<CertIdentifier>& SignerIds() const { return found_.signerIds; }
    /// The certificates whose keys did sign it; empty unless it passed.
    const CertificateList& SignerCertificates() const { return found_.signers; }
    /// The certificates that it carried. They prove nothing.
    const CertificateList& Certificates() const { return found_.embedded; }
    const std::optional<SystemTime>& SigningTime() const { return found_.signingTime; }
    /// The text of the exception behind the last failure, if there was one.
    const std::string& ErrorInfo() const { return found_.errorInfo; }

private:
    struct Findings {
        std::vector<CertIdentifier> signerIds;
        CertificateList signers;
        CertificateList embedded;
        std::optional<SystemTime> signingTime;
        std::string errorInfo;
    };

    CmsResult Run(Stream& input, Sink* output, Stream* detachedContent);
    CmsResult VerifySignedData(Stream& input, ber::Reader& reader, Sink* output, Stream* detachedContent);
    CmsResult VerifyAuthenticatedData(ber::Reader& reader, Sink* output);

    CertificateList storage_;
    VerifyOptions options_;
    Findings found_;
};

} // namespace qx5
