#pragma once

#include "common/transfer/oftp2_values.h"
#include "platform/pki/certificate.h"
#include "platform/stream.h"
#include "security/cms/cert_identifier.h"
#include "security/cms/cms_result.h"

#include "platform/ansi_string.h"

#include <optional>
#include <string>
#include <vector>

// The cryptography of OFTP 2 secure authentication and signed receipts (RFC 5024, 5.3.16 and 6.6). It knows no
// partner and no database: the callers choose the certificates.

namespace qx5::oftp2 {

/// The bytes of a challenge (RFC 5024, 5.3.16).
inline constexpr std::size_t kChallengeLength = 20;
/// The largest challenge envelope that the SECD command may carry.
inline constexpr std::size_t kMaxChallengeEnvelope = 9900;

/// What a CMS operation gave, or why it gave nothing.
template <class T>
struct CmsOutcome {
    CmsResult result = CmsResult::Ok;
    T value{};
    std::string errorInfo; ///< the text of the exception behind a failure

    bool Ok() const { return result == CmsResult::Ok; }
};

struct Challenge {
    Bytes plain;    ///< what the partner must send back
    Bytes envelope; ///< CMS enveloped data for the partner
};

/// Twenty bytes of the system's random generator, encrypted for `partner` with the suite's cipher.
CmsOutcome<Challenge> MakeChallenge(const Certificate& partner, TOFTP2CipherSuite suite);

struct OpenedChallenge {
    Bytes plain;
    std::vector<CertIdentifier> recipients; ///< for whom the partner encrypted it
};

/// Decrypts a partner's challenge with one of `own` (with their keys).
CmsOutcome<OpenedChallenge> OpenChallenge(const CertificateList& own, BytesView envelope);

/// CMS signed data over `content`, enclosing it, in definite lengths and without certificates. A signature that would
/// exceed `maxSize` bytes does not fit the command that is to carry it, and fails as `SigningFailed`.
CmsOutcome<Bytes> SignReceipt(const Certificate& own, TOFTP2CipherSuite suite, BytesView content, std::size_t maxSize);

/// The verdict on a receipt's signature.
enum class TEERPSignatureResult { NoSignature, SignatureValid, SignatureError, SignatureWrongContents };

struct ReceiptVerdict {
    TEERPSignatureResult verdict = TEERPSignatureResult::SignatureError;
    CmsResult result = CmsResult::Ok;
    std::string errorInfo;
};

/// The fields of an EERP or NERP that its signature covers (RFC 5024, 5.3.11 and 5.3.12).
struct ReceiptFields {
    AnsiView datasetName;
    AnsiView date; ///< yyyymmdd
    AnsiView time; ///< hhmmss
    int timeCounter = 1;
    AnsiView destination;
    AnsiView originator;
    std::optional<AnsiView> creator; ///< a NERP's only
    BytesView fileHash;
};

/// The fields in their entirety, padded as on the wire, in the order of the standard.
Bytes ReceiptSignedContent(const ReceiptFields& fields);

/// Checks that one of `signers` signed `signature` and that it encloses exactly `content`.
ReceiptVerdict VerifyReceipt(const CertificateList& signers, BytesView signature, BytesView content);

} // namespace qx5::oftp2
