#pragma once

#include "as2/message/as2_message.h"

namespace qx5 {

/// How grave a disposition modifier of an MDN is (RFC 8098, 3.2.6).
enum class TMdnModifier { dmWarning, dmError, dmFailure };

struct MdnError {
    TMdnModifier modifier = TMdnModifier::dmError;
    std::string summary; ///< "decryption-failed"
    int code = 0;
    std::string description;
};

/// The number of a disposition word of RFC 4130, 7.4.3, which NERPs carry as reason; 0 for others.
int MdnErrorCode(std::string_view summary);

/// An MDN for an AS2 message (RFC 4130, 7.4; RFC 8098).
struct As2Mdn {
    // The head
    std::string as2From;
    std::string as2To;
    std::string messageId;
    std::string subject;
    // The report
    std::string humanText;
    std::string reportingUA = "!QX5 AS2 Server";
    std::string originalRecipient;
    std::string finalRecipient;
    std::string originalMessageId;
    std::optional<As2Mic> receivedMic;
    std::vector<MdnError> errors;

    /// An error with modifier error or failure.
    bool IsNegative() const;
};

/// An MDN as written: the head of the HTTP answer or request, and the body.
struct BuiltMdn {
    MimeHeader header;
    Bytes body;
    As2Mic mic; ///< of what was signed, when signed
};

/// Signs with `signer` when one is given.
BuiltMdn WriteMdn(const As2Mdn& mdn, const std::optional<Certificate>& signer, HashAlgorithm digest);

struct MdnReadResult {
    As2Mdn mdn;
    bool isSigned = false;
    std::optional<CmsResult> signature;
    CertificateList signers;
    std::vector<CertIdentifier> signerIds;
};

/// Reads an MDN of at most `kMaxMdnBytes`; throws `EMimeError` when it is none.
MdnReadResult ReadMdn(const MimeHeader& header, BytesView body, const CertificateList& verifiers);
inline constexpr std::size_t kMaxMdnBytes = 1024 * 1024;

/// What a message asks of its MDN (RFC 4130, 7.3).
struct MdnRequest {
    bool requested = false; ///< Disposition-Notification-To is there
    std::string asyncUrl;   ///< Receipt-Delivery-Option
    bool signedRequested = false;
    bool signedRequired = false;
    std::optional<HashAlgorithm> micAlgorithm; ///< the first of the asked ones that we know
    bool micRequired = false;
};
MdnRequest ParseMdnRequest(const MimeHeader& header);

/// The RFC 5322 date of now, for Date fields.
std::string MailDateNow();

} // namespace qx5
