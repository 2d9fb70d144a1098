#pragma once

#include "platform/pki/content_cipher.h"
#include "security/cms/cert_identifier.h"
#include "security/cms/cms_result.h"

namespace qx5 {

/// Opens CMS enveloped data (RFC 5652, 6) of any size, in constant memory.
class TMessageDecryptor {
public:
    /// `storage` holds the own certificates to try, with their private keys.
    explicit TMessageDecryptor(CertificateList storage, CmsProgress progress = {})
        : storage_(std::move(storage)), progress_(std::move(progress)) {}

    /// Decrypts the message at the position of `input`. It never throws; after a failure, `output` holds what had
    /// been decrypted until then.
    CmsResult Decrypt(Stream& input, Sink& output);

    /// Whether the data at the position of `input` begins as CMS enveloped data. The position stays.
    static bool IsEnvelopedData(Stream& input);

    /// The certificate whose key opened the last message.
    const std::optional<Certificate>& UsedCertificate() const { return used_; }
    /// The cipher of the content of the last message that could be opened.
    const std::optional<CipherAlgorithm>& UsedCipher() const { return cipher_; }
    /// For whom the last message was encrypted.
    const std::vector<CertIdentifier>& RecipientIds() const { return recipientIds_; }
    /// The text of the exception behind the last failure, if there was one.
    const std::string& ErrorInfo() const { return errorInfo_; }

private:
    CmsResult ReadMessage(ber::Reader& reader, Sink& output);
    CmsResult ReadEnvelopedData(ber::Reader& reader, Sink& output);

    CertificateList storage_;
    CmsProgress progress_;
    CmsResult malformed_ = CmsResult::Ok; ///< the result should the part being read turn out malformed
    std::optional<Certificate> used_;
    std::optional<CipherAlgorithm> cipher_;
    std::vector<CertIdentifier> recipientIds_;
    std::string errorInfo_;
};

} // namespace qx5
