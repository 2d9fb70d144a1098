#include "oftp/security/oftp2_security.h"

#include "oftp/security/odette_authentication.h"

namespace qx5 {
namespace {

/// The machine's view of a session's authenticator.
class SessionSecurity final : public IOftpSecurity {
public:
    explicit SessionSecurity(std::string_view keyCode) : authentication_(keyCode) {}

    std::optional<std::string> MakeChallenge() override { return authentication_.MakeChallenge(); }
    std::optional<std::string> AnswerChallenge(std::string_view challenge) override {
        return authentication_.AnswerChallenge(challenge, oftp2::kChallengeLength);
    }
    bool VerifyResponse(std::string_view response) override { return authentication_.VerifyResponse(response); }
    void SetEERPKeyCode(std::string keyCode) override { authentication_.SetEERPKeyCode(std::move(keyCode)); }
    std::optional<std::string> SignReceipt(const oftp::Receipt& receipt) override {
        return authentication_.SignReceipt(ReceiptSignedContent(receipt));
    }
    void VerifyReceipt(const oftp::Receipt& receipt) override {
        authentication_.VerifyReceipt(receipt.orig, ReceiptSignedContent(receipt), receipt.signature);
    }
    oftp2::TEERPSignatureResult TakeVerdict() override { return authentication_.GetSignatureValid(); }
    std::string ErrorText() const override { return authentication_.LastErrorText(); }
    int ErrorNumber() const override { return authentication_.LastError(); }

private:
    TOdetteAuthentication authentication_;
};

} // namespace

Bytes ReceiptSignedContent(const oftp::Receipt& receipt) {
    oftp2::ReceiptFields fields{.datasetName = receipt.fileName,
                                .date = receipt.date,
                                .time = receipt.time,
                                .timeCounter = receipt.timeCount,
                                .destination = receipt.dest,
                                .originator = receipt.orig,
                                .fileHash = receipt.fileHash};
    if (receipt.negative)
        fields.creator = receipt.creator;
    return oftp2::ReceiptSignedContent(fields);
}

TOftp2SecurityProvider::TOftp2SecurityProvider() {
    SetOftpSecurityProvider(this);
}

TOftp2SecurityProvider::~TOftp2SecurityProvider() {
    SetOftpSecurityProvider(nullptr);
}

std::unique_ptr<IOftpSecurity> TOftp2SecurityProvider::ForPartner(const TOFTPPartnerRead& partner) {
    try {
        return std::make_unique<SessionSecurity>(partner.GetKeyCode());
    } catch (const std::exception&) {
        // The partner was deleted meanwhile; the session refuses it by itself.
        return nullptr;
    }
}

std::unique_ptr<IOftpSpecialFiles> TOftp2SecurityProvider::SpecialFilesFor(const TOFTPPartnerRead&, IOftpSecurity*) {
    return nullptr;
}

} // namespace qx5
