#pragma once

#include "oftp/protocol/machine_contract.h"

#include <optional>

namespace qx5 {
class IOftpSecurity;
}

namespace qx5::oftp {

/// The EERP or NERP of the moment, either way: the one the session asks to send, with its signature, or the one the
/// partner sent, with the check of its signature.
class ReceiptExchange {
public:
    void Request(const ReceiptRequest& request);
    /// What was asked for last decides: an EERP or a NERP.
    void MarkNegative(bool negative) { receipt_.negative = negative; }
    /// The receipt as it goes on the wire at `level`: its destination cut to the field, signed at OFTP 2 when asked
    /// and possible. None for a NERP below level 1.4, which has no such command.
    std::optional<Receipt> Outgoing(char level, IOftpSecurity* security);
    /// Whether the last receipt sent was to be signed and went unsigned; asking forgets it.
    bool TakeSigningFailed() { return std::exchange(signingFailed_, false); }

    /// Reads the partner's receipt and has its signature, if any, checked.
    const Receipt& Take(Command command, char level, IOftpSecurity* security);

    const Receipt& Current() const { return receipt_; }
    void Forget() { receipt_ = {}; }

private:
    Receipt receipt_;
    bool sign_ = false;
    bool signingFailed_ = false;
};

} // namespace qx5::oftp
