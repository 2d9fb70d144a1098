/*
 * Supplies an OFTP 2 session with its certificate work in two parts: an adapter that passes
 * challenges and receipts to TOdetteAuthentication, and a handler for the certificate and setup
 * files that a partner exchanges with us. An incoming file is judged by CheckOffer, stored where
 * ReceivePath says and then processed by Received, which leaves a positive or negative receipt
 * with EERPManager. A request for our certificates is only noted there; AfterReceipt hands out the
 * files to send. The provider registers itself while it lives, and the objects that it creates
 * hold no reference back to it.
 */
#include "oftp/security/oftp2_security.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "jobs/eerp/eerp_manager.h"
#include "oftp/security/cert_exchange.h"
#include "oftp/security/odette_authentication.h"
#include "oftp/session/special_files.h"
#include "oftp/setup/pdx.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "security/certdb/cert_paths.h"

#include <set>
#include <utility>

namespace qx5 {
namespace {

/// A receipt names the bytes that came, not the kilobytes that the offer announced.
std::int64_t ReceivedSize(const Path& file) {
    // A file that cannot be found counts as 0 bytes, so the receipt can be filled in all the same.
    const std::optional<FileInfo> stored = StatFile(file);
    return stored ? stored->size : 0;
}

/// The machine's view of a session's authenticator.
class SessionSecurity final : public IOftpSecurity {
public:
    // Throws when the partner does not exist; ForPartner turns that into a null pointer.
    explicit SessionSecurity(std::string_view keyCode) : authentication_(keyCode) {}

    std::optional<std::string> MakeChallenge() override { return authentication_.MakeChallenge(); }
    bool AuthenticationAvailable() override { return authentication_.AuthentAvailable(); }
    std::optional<std::string> AnswerChallenge(std::string_view challenge) override {
        // The length limit keeps a longer decrypted text from going back to the partner whole.
        return authentication_.AnswerChallenge(challenge, oftp2::kChallengeLength);
    }
    bool VerifyResponse(std::string_view response) override { return authentication_.VerifyResponse(response); }
    void SetEERPKeyCode(std::string keyCode) override { authentication_.SetEERPKeyCode(std::move(keyCode)); }
    std::optional<std::string> SignReceipt(const oftp::Receipt& receipt) override {
        // Signing and checking build their bytes with the same function, so a change to its fields
        // alters both directions at once and has to match what the partner computes.
        return authentication_.SignReceipt(ReceiptSignedContent(receipt));
    }
    void VerifyReceipt(const oftp::Receipt& receipt) override {
        // The result is not passed on here. It stays in the authenticator until TakeVerdict
        // fetches and clears it, so a verdict has to be taken before the next receipt is checked.
        authentication_.VerifyReceipt(receipt.orig, ReceiptSignedContent(receipt), receipt.signature);
    }
    oftp2::TEERPSignatureResult TakeVerdict() override { return authentication_.GetSignatureValid(); }
    std::string ErrorText() const override { return authentication_.LastErrorText(); }
    int ErrorNumber() const override { return authentication_.LastError(); }

private:
    TOdetteAuthentication authentication_;
};

/// The certificate files of one session with a partner that exchanges certificates.
class SessionSpecialFiles final : public IOftpSpecialFiles {
public:
    // The settings are copied and the partner object is not kept, so they stay fixed for the
    // session. Received reads the member's record anew for what it needs beyond them.
    explicit SessionSpecialFiles(const TOFTPPartnerRead& partner)
        : keyCode_(partner.GetKeyCode()), signSetup_(partner.GetOutSignFiles()), suite_(partner.GetCipherSuite()),
          ownSFIDIdx_(partner.GetSpecialFuncs().ownSFIDIdx),
          authenticated_(partner.GetFlagFieldBool(PartnerFlag::OdetteAuthentication)) {}

    void SetReporter(Reporter reporter) override { report_ = std::move(reporter); }

    std::optional<oftp::AnswerReason> CheckOffer(const oftp::FileOffer& offer) override {
        using enum oftp::AnswerReason;
        // The first reason that applies becomes the answer. Compression, record format and
        // encryption are tested ahead of the command, so these limits hold for a communication
        // setup too.
        if (offer.compression != oftp::FileCompression::None)
            return CompressionNotAllowed;
        if (offer.format != 'U')
            return RecordFormatNotSupported;
        if (oftp::IsEncrypted(offer.secLevel))
            return EncryptedFileNotAllowed;
        const TFileLineCertCmd command = TAutomaticCertExchange::CommandOf(ToUtf8(offer.fileName));
        if (command == TFileLineCertCmd::certCommSetup)
            return std::nullopt; // signed or not: a signed one counts as secured once its signature holds
        // Only files other than a setup get this far. Moved above the setup test, this line would
        // turn signed setups away.
        if (oftp::IsSigned(offer.secLevel))
            return SignedFileNotAllowed;
        if (command == TFileLineCertCmd::ignore)
            return Unspecified;
        return std::nullopt;
    }

    Path ReceivePath(const oftp::FileOffer& offer, const std::string& /*memberKey*/) override {
        // The name comes from the partner, so it goes through SafeFileName before it is joined to
        // the folder. The member key plays no part: the same name sent for two members gives the
        // same path.
        return PartnerCertPath() / SafeFileName(Trim(ToUtf8(offer.fileName)));
    }

    void Received(const Path& file, const oftp::FileOffer& offer, const std::string& memberKey) override {
        TOFTPPartnerRead member;
        member.SetPartner(memberKey);
        const TFileLineCertCmd command = TAutomaticCertExchange::CommandOf(ToUtf8(offer.fileName));
        // Starts out as a positive receipt; the failure paths overwrite its type, number and text.
        // Whichever way the file goes below, one receipt is stored for it.
        TEERPInfo receipt{.signEERP = offer.signedEERP,
                          .inDir = file.parent_path(),
                          .date = ToUtf8(offer.date),
                          .time = ToUtf8(offer.time),
                          .virtFileName = Trim(ToUtf8(offer.fileName)),
                          .physFileName = file.filename(),
                          .sfid = ToUtf8(offer.orig),
                          .ownSFID = ToUtf8(offer.dest),
                          .fileSize = ReceivedSize(file),
                          .timeExt = offer.timeCount};
        if (command == TFileLineCertCmd::certCommSetup) {
            // Takes the receipt by reference and may turn it into a NERP, so storing it has to
            // come afterwards.
            ImportSetup(file, offer, member, receipt);
            EERPManager().StoreEERP(memberKey, receipt);
            return;
        }
        if (!exchange_.ValidateReceivedCert(file, command, offer.description, memberKey, member.GetName())) {
            // The exchange keeps two texts for a failure: LastError goes to our own log, OFTPError
            // into the NERP that the partner gets.
            SysWatch().Error(exchange_.LastError());
            receipt.eerpType = TEERPType::NERP;
            receipt.errNum = Code(oftp::NerpReason::FileProcessingFailed);
            receipt.errText = exchange_.OFTPError();
            EERPManager().StoreEERP(memberKey, receipt);
            return;
        }
        EERPManager().StoreEERP(memberKey, receipt);
        // Our certificates go to each pair of IDs once a session, after the receipt for the request.
        const bool asked =
            command == TFileLineCertCmd::certRequest || (answerDeliveries_ && command == TFileLineCertCmd::certDeliver);
        // The order of the two tests matters: a file that asks for nothing must not use up the
        // pair's one delivery. `emplace` yields false for a pair already entered, so a second
        // request with the same destination and originator ends here, its receipt already stored.
        if (!asked || !delivered_.emplace(ToUtf8(offer.dest), ToUtf8(offer.orig)).second)
            return;
        // This only prepares the certificates; `requested_` tells AfterReceipt to send them.
        if (exchange_.PrepareOwnCerts(member.GetSpecialFuncs().ownSSIDIdx, offer.dest, offer.orig))
            requested_ = true;
        else
            SysWatch().Error(Format(Tr("The partner \"%s\" asked for our certificates, but there are none to send."),
                                    member.GetName()));
    }

    std::optional<Path> PrepareToSend(TFileLine& line) override {
        // Other files, and setups for a partner without signed sending, go out as they are.
        if (TAutomaticCertExchange::CommandOf(line.GetVirtualFileName()) != TFileLineCertCmd::certCommSetup ||
            !signSetup_)
            return line.FullFileName();
        // The session offers it as signed, so it goes out signed or not at all.
        const Path unsigned_ = line.FullFileName();
        // The signed copy needs a name of its own beside the unsigned file: "setup.unsigned.xml"
        // becomes "setup.xml", while "setup.xml", which lacks the mark, becomes
        // "setup.xml.signed".
        std::string name = unsigned_.filename().native();
        if (const auto mark = name.rfind(".unsigned.xml"); mark != std::string::npos)
            name.replace(mark, std::string_view(".unsigned.xml").size(), ".xml");
        else
            name += ".signed";
        const Path signed_ = unsigned_.parent_path() / name;
        if (!TPDX::SignPDX(unsigned_, signed_, suite_, ownSFIDIdx_)) {
            SysWatch().Error(Tr("The communication setup could not be signed; it is not sent."));
            return std::nullopt;
        }
        Report(Tr("PDX successfully signed."), ErrorClass::Hint, InternalErrors::NoError);
        return signed_;
    }

    std::vector<std::unique_ptr<TFileLine>> AfterReceipt(const oftp::Receipt& receipt) override {
        // The exchange comes first so that the request is cleared in either case: a negative
        // receipt drops it, and a later positive one does not bring it back.
        if (!std::exchange(requested_, false) || receipt.negative)
            return {};
        return exchange_.SendAllCerts();
    }

    bool SetupAnswered(const std::string& keyCode, bool accepted) override {
        return accepted ? pdx_.ProcessEERP(keyCode) : pdx_.ProcessNERP(keyCode);
    }

    void AnswerDeliveries() override {
        // The session goes on without the authentication that the record asks for, to let certificates in.
        answerDeliveries_ = true;
        // From here on only its own signature makes a setup count as secured, because this session
        // has not proved who the partner is.
        authenticated_ = false;
    }

private:
    /// Takes in the partner's setup, and makes the receipt a NERP with the reason when that fails.
    void ImportSetup(const Path& file, const oftp::FileOffer& offer, TOFTPPartnerRead& member, TEERPInfo& receipt) {
        // Only logs and rewrites the receipt; Received stores it once this method has returned.
        const auto refuse = [&](const std::string& reason) {
            SysWatch().Error(reason);
            receipt.eerpType = TEERPType::NERP;
            receipt.errNum = Code(oftp::NerpReason::FileProcessingFailed);
            receipt.errText = reason;
        };
        const std::string keyCode = member.GetKeyCode();
        Path document = file;
        const bool isSigned = oftp::IsSigned(offer.secLevel);
        if (isSigned) {
            // The verified content goes to a temporary file, and from here on `document` names
            // that file instead of the signed one that came in.
            document = HiddenTempName(file.parent_path());
            // A separate verifier keeps the errors of this check out of the session's
            // authenticator.
            TOdetteAuthentication verifier(keyCode);
            bool verified = false;
            std::string reason;
            std::string shown; // the operator's account, when it differs from what the partner is told
            // Both streams end with this block, before the document is deleted or imported. An
            // exception leaves `verified` false and so takes the same way out as a bad signature.
            try {
                TFileStreamEx input(file);
                TFileStreamEx output(document, FileMode::Create);
                verified = verifier.VerifySignature(offer.orig, keyCode, output, input);
                reason = verifier.LastErrorText();
            } catch (const std::exception& error) {
                // The log keeps what broke; the partner learns only that the signature did not hold.
                LogFault(error, FaultText(error));
                reason = error.what();
                shown = FaultText(error);
            }
            if (!verified) {
                // Content may have been written before the check failed, so the output is removed
                // and never reaches the import.
                DeleteFile(document);
                Report(shown.empty() ? reason : shown, ErrorClass::Error, InternalErrors::PDXInvalidSignature);
                refuse(Format(Tr("PDX signature invalid: %s"), reason));
                return;
            }
            Report(Tr("PDX signature valid."), ErrorClass::Hint, InternalErrors::NoError);
        }
        // A signed setup gets here only after its signature held, so `isSigned` is proof enough.
        // An unsigned one relies on the session's authentication; with neither, the import is told
        // that the setup is not secured.
        const bool secured = isSigned || authenticated_;
        const TPDXCaller caller{keyCode, member.GetGroup(), member.GetL3Type(), member.GetSSID()};
        const bool imported = pdx_.ImportSetup(caller, document, secured);
        // Only the temporary copy goes. For an unsigned setup `document` is the received file
        // itself, which has to stay.
        if (isSigned)
            DeleteFile(document);
        if (imported)
            return;
        // The partner gets OFTPError or, when that is empty, the general sentence. The session's
        // report prefers LastError and falls back on the partner's text.
        const std::string reason =
            pdx_.OFTPError().empty() ? Tr("The communication setup could not be taken in.") : pdx_.OFTPError();
        Report(pdx_.LastError().empty() ? reason : pdx_.LastError(), ErrorClass::Error, InternalErrors::PDXError);
        refuse(reason);
    }

    void Report(const std::string& text, ErrorClass grade, InternalErrors code) const {
        // Reporting is optional: until SetReporter has been called, the text is dropped here.
        if (report_)
            report_(text, grade, code);
    }

    Reporter report_;
    std::string keyCode_;
    bool signSetup_;
    TOFTP2CipherSuite suite_;
    int ownSFIDIdx_;
    TPDX pdx_;
    TAutomaticCertExchange exchange_;
    /// The pairs of our SFID and the partner's that our certificates have gone to in this session.
    std::set<std::pair<std::string, std::string>> delivered_;
    bool requested_ = false;
    bool answerDeliveries_ = false;
    /// The session has proved the partner's identity: its record demands secure authentication, and the session
    /// does not go on without it.
    bool authenticated_;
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
    // The creator belongs to the signed content of a negative receipt only. Filling it in for a
    // positive one would change the signed bytes, and the signature would no longer match the
    // partner's.
    if (receipt.negative)
        fields.creator = receipt.creator;
    return oftp2::ReceiptSignedContent(fields);
}

TOftp2SecurityProvider::TOftp2SecurityProvider() {
    SetOftpSecurityProvider(this);
}

TOftp2SecurityProvider::~TOftp2SecurityProvider() {
    // Withdraws the registration, so that no later session is led to a destroyed provider.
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

std::unique_ptr<IOftpSpecialFiles> TOftp2SecurityProvider::SpecialFilesFor(const TOFTPPartnerRead& partner,
                                                                           IOftpSecurity* security) {
    // `security` serves only as a condition and is not kept: a session without an authenticator
    // gets no certificate exchange either.
    if (!security || !partner.GetFlagFieldBool(PartnerFlag::AutoCertSupport))
        return nullptr;
    return std::make_unique<SessionSpecialFiles>(partner);
}

} // namespace qx5
