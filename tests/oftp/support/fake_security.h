/*
 * Plays both ends of a login challenge in plain text: one object makes and remembers a challenge,
 * another strips the leading mark to answer it, and the first compares the answer. Switches let a
 * test refuse a challenge or spoil its answer. Checking a receipt only records its signature.
 */
#pragma once

#include "oftp/protocol/oftp_security.h"

#include <optional>
#include <string>

namespace qx5::test {

/// Security without certificates: a challenge is "sealed" by a leading "#", and a receipt is signed by its file name.
class FakeSecurity final : public IOftpSecurity {
public:
    std::optional<std::string> MakeChallenge() override {
        if (!canChallenge)
            return std::nullopt;
        // The count makes each challenge differ: the first call stores "challenge of 1" and
        // returns "#challenge of 1". With answerWrong the reply becomes "challenge of 1!", which
        // VerifyResponse rejects.
        challenge = "challenge of " + std::to_string(++made);
        return "#" + challenge;
    }
    std::optional<std::string> AnswerChallenge(std::string_view sealed) override {
        if (!canOpen || !sealed.starts_with('#'))
            return std::nullopt;
        return std::string(sealed.substr(1)) + (answerWrong ? "!" : "");
    }
    bool VerifyResponse(std::string_view response) override { return response == challenge; }
    bool AuthenticationAvailable() override { return canChallenge; }
    void SetEERPKeyCode(std::string) override {}
    std::optional<std::string> SignReceipt(const oftp::Receipt& receipt) override {
        // A size of 0 still counts as set and yields an empty signature, not a refusal.
        if (signatureSize)
            return std::string(*signatureSize, 's');
        return "signed " + ToUtf8(receipt.fileName);
    }
    void VerifyReceipt(const oftp::Receipt& receipt) override { verified = receipt.signature; }
    oftp2::TEERPSignatureResult TakeVerdict() override { return oftp2::TEERPSignatureResult::NoSignature; }
    std::string ErrorText() const override { return {}; }
    int ErrorNumber() const override { return 0; }

    bool canChallenge = true, canOpen = true, answerWrong = false;
    std::optional<std::size_t> signatureSize; ///< signs with this many bytes instead
    std::string challenge, verified;
    int made = 0;
};

} // namespace qx5::test
