#pragma once

#include "oftp/protocol/oftp_commands.h"
#include "security/oftp2/receipt_crypto.h"

#include <optional>
#include <string>

namespace qx5 {

/// What OFTP 2 secure authentication and signed receipts need of the certificates (RFC 5024, 5.3.16 and 6.6).
/// The machine and the session ask for it where the protocol does.
class IOftpSecurity {
public:
    virtual ~IOftpSecurity() = default;

    /// A challenge of 20 random bytes, encrypted for the partner; none when it cannot be made.
    virtual std::optional<std::string> MakeChallenge() = 0;
    /// True when the partner demands no secure authentication, or a valid authentication certificate of it is
    /// at hand to challenge it with.
    virtual bool AuthenticationAvailable() = 0;
    /// The partner's challenge, decrypted; none when it cannot be.
    virtual std::optional<std::string> AnswerChallenge(std::string_view challenge) = 0;
    virtual bool VerifyResponse(std::string_view response) = 0;
    /// Whose receipt is signed next: the member of the partner's group that it belongs to.
    virtual void SetEERPKeyCode(std::string keyCode) = 0;
    /// The signature over the receipt's signed content as the wire carries it; none when signing fails.
    virtual std::optional<std::string> SignReceipt(const oftp::Receipt& receipt) = 0;
    /// Checks a received receipt's signature and keeps the verdict for the session to ask.
    virtual void VerifyReceipt(const oftp::Receipt& receipt) = 0;
    /// The verdict on the last receipt received, which is then forgotten.
    virtual oftp2::TEERPSignatureResult TakeVerdict() = 0;
    /// Why the last of these failed, for the session's message; never for the wire.
    virtual std::string ErrorText() const = 0;
    /// 0, a negative number of our own or a CMS result.
    virtual int ErrorNumber() const = 0;
};

} // namespace qx5
