#include "oftp/protocol/receipt_exchange.h"

#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/command_codec.h"
#include "oftp/protocol/machine_limits.h"
#include "oftp/protocol/oftp_security.h"

namespace qx5::oftp {

void ReceiptExchange::Request(const ReceiptRequest& request) {
    receipt_ = request.receipt;
    sign_ = request.sign;
}

std::optional<Receipt> ReceiptExchange::Outgoing(char level, IOftpSecurity* security) {
    signingFailed_ = false;
    Receipt out = receipt_;
    out.dest = limits::Cut(out.dest, 25);
    out.signature.clear();
    if (level >= kLevel20 && sign_) {
        // Signing needs the certificates of OFTP 2 security; without a signature the receipt goes unsigned and the
        // session reports why.
        if (security) {
            if (auto signature = security->SignReceipt(out))
                out.signature = *signature;
        }
        // A signature that does not fit into the command counts as a failed signing (RFC 5024, 5.3.13).
        constexpr std::size_t kFixedPart = 160 + kMaxTextLength;
        if (out.fileHash.size() + out.signature.size() + kFixedPart > DataBlock::kCapacity - 16)
            out.signature.clear();
        signingFailed_ = out.signature.empty();
    }
    receipt_.signature = out.signature;
    if (receipt_.negative && level < kLevel14)
        return std::nullopt;
    return out;
}

const Receipt& ReceiptExchange::Take(Command command, char level, IOftpSecurity* security) {
    receipt_ = ReadReceipt(command, level);
    if (security && !receipt_.signature.empty())
        security->VerifyReceipt(receipt_);
    return receipt_;
}

} // namespace qx5::oftp
