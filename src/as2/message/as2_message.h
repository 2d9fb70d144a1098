#pragma once

#include "as2/message/spool_file.h"
#include "as2/mime/mime_header.h"
#include "platform/crypto.h"
#include "platform/pki/certificate.h"
#include "platform/pki/content_cipher.h"
#include "security/cms/cert_identifier.h"
#include "security/cms/cms_result.h"

#include <memory>
#include <optional>
#include <vector>

namespace qx5 {

/// The content-transfer encoding of the payload part.
enum class TAS2TransferEncoding { Binary, SevenBit, Base64 };

/// A message integrity check (RFC 4130, 7.3.1): the digest of what was signed, or of the content.
struct As2Mic {
    Bytes digest;
    HashAlgorithm algorithm = HashAlgorithm::Sha1;

    /// "base64, sha-256", as Received-Content-MIC has it.
    std::string ToText() const;
    /// None when the text is not of that form or names an unknown digest.
    static std::optional<As2Mic> Parse(std::string_view text);
    bool operator==(const As2Mic&) const = default;
};

/// What goes into an outgoing AS2 message (RFC 4130). Compression comes before signing (RFC 5402, 3).
struct As2MessageOptions {
    std::string contentType = "application/octet-stream";
    std::string fileName;
    TAS2TransferEncoding encoding = TAS2TransferEncoding::Binary;
    bool compress = false;
    std::optional<Certificate> signer; ///< with its key; none for an unsigned message
    HashAlgorithm digest = HashAlgorithm::Sha256;
    CertificateList recipients; ///< none for an unencrypted message
    CipherAlgorithm cipher = CipherAlgorithm::Aes256;
    Path spoolFolder;
};

/// A message as built: a MIME entity in a spool file, whose head goes into the HTTP request's head and whose body
/// is the request's body.
struct As2BuiltMessage {
    std::unique_ptr<SpoolFile> file; ///< head, empty line and body
    std::int64_t bodyOffset = 0;
    MimeHeader header;
    As2Mic mic;
};

/// Builds the message in constant memory. Throws on failure, with the CMS library's words.
As2BuiltMessage WriteAs2Message(Stream& payload, const As2MessageOptions& options);

/// What an incoming message needs to be opened.
struct As2ReadOptions {
    CertificateList decryptors; ///< own certificates with their keys
    CertificateList verifiers;  ///< the partner's signing certificates
    /// The digest that the sender asked for in the MIC; else that of the signature, else SHA-1.
    std::optional<HashAlgorithm> micAlgorithm;
    Path spoolFolder;
    std::int64_t maxDecodedBytes = std::int64_t{1} << 40; ///< against decompression bombs
    int maxDepth = 6;
};

/// How an incoming message was built, and what the checks found.
struct As2ReadResult {
    bool encrypted = false;
    bool compressed = false;
    bool isSigned = false;
    std::optional<CmsResult> signature; ///< of a signed message
    CertificateList signers;
    std::vector<CertIdentifier> signerIds;
    std::optional<Certificate> decryptedWith;
    std::optional<CipherAlgorithm> cipher; ///< of an encrypted message
    std::string fileName;                  ///< as the Content-Disposition gives it; not yet safe
    std::string contentType;
    As2Mic mic;
    std::int64_t payloadSize = 0;
};

/// A message that could not be opened. `Disposition` is the RFC 4130, 7.4.3 word for the MDN.
class EAs2MessageError : public EPeerFault {
public:
    EAs2MessageError(const std::string& text, std::string disposition, bool decryption = false)
        : EPeerFault(text), disposition_(std::move(disposition)), decryption_(decryption) {}
    const std::string& Disposition() const { return disposition_; }
    bool IsDecryptionFailure() const { return decryption_; }

private:
    std::string disposition_;
    bool decryption_;
};

/// Opens a message whose head is `header` and whose body is `body` from its position on, and writes the payload to
/// `payload`. A signature that fails is a result, not an error; anything else that fails throws `EAs2MessageError`.
As2ReadResult ReadAs2Message(const MimeHeader& header, Stream& body, Sink& payload, const As2ReadOptions& options);

} // namespace qx5
