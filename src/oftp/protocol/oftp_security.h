#pragma once

#include "oftp/protocol/oftp_commands.h"

#include <optional>
#include <string>

namespace qx5 {

/// What OFTP 2 secure authentication and signed receipts need of the certificates (RFC 5024, 5.3.16 and 6.6).
/// The machine and the session ask for it where the protocol does; this build has nobody to answer, so a session
/// demands no secure authentication, refuses a partner that demands it (ESID 12), and sends its receipts unsigned.
class IOftpSecurity {
public:
    virtual ~IOftpSecurity() = default;

    /// A challenge of 20 random bytes, encrypted for the partner; none when it cannot be made.
    virtual std::optional<std::string> MakeChallenge() = 0;
    /// The partner's challenge, decrypted; none when it cannot be.
    virtual std::optional<std::string> AnswerChallenge(std::string_view challenge) = 0;
    virtual bool VerifyResponse(std::string_view response) = 0;
    /// The signature over the receipt's signed content as the wire carries it; none when signing fails.
    virtual std::optional<std::string> SignReceipt(const oftp::Receipt& receipt) = 0;
    /// Checks a received receipt's signature and keeps the verdict for the session to ask.
    virtual void VerifyReceipt(const oftp::Receipt& receipt) = 0;
};

} // namespace qx5
