#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "oftp/session/odette_session.h"
#include "oftp/session/special_files.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/format.h"

// End-to-end responses (RFC 5024, 5.3.13 and 5.3.14): those owed are sent when the speaker has no file left, those
// received end the wait of a sent file.

namespace qx5 {

namespace {

DateTime ReceiptDateTime(const TEERPInfo& info) {
    if (auto time = StrToDateTimeFmt("YYYYMMDDhhmmss", info.date + info.time))
        return *time;
    try {
        if (const auto file = StatFile(info.inDir / info.physFileName))
            return DateTime::FromSystem(file->modified);
    } catch (const std::exception&) {
    }
    return Now();
}

} // namespace

bool OdetteSession::SendAllEerp() {
    const Receipts which = od_->Agreed().level >= oftp::kLevel14 ? Receipts::All : Receipts::EERPOnly;
    sending_ = groupList_.GetNextEERPToSend(which);
    if (!sending_)
        return true;
    const TEERPInfo& info = sending_->Info();
    auto& receipt = receipt_;
    receipt = {};
    receipt.fileName = ToAnsi(info.virtFileName);
    receipt.date = ToAnsi(info.date);
    receipt.time = ToAnsi(info.time);
    receipt.timeCount = info.timeExt;
    receipt.dest = ToAnsi(info.sfid);
    receipt.orig = ToAnsi(info.ownSFID);
    receipt.creator = GetOwnSSID();
    receipt.fileHash = FromHex(info.fileHash).value_or(Bytes());
    if (security_)
        security_->SetEERPKeyCode(info.keyCode);
    doServer_ = StepId::WaitRTR;
    cdReceived_ = false;
    auto& events = OdetteInterface();
    const ReceiptInfo shown{info.physFileName, info.gpid,   ReceiptDateTime(info), info.fileSize,
                            info.virtFileName, info.errNum, info.errText};
    if (info.eerpType == TEERPType::NERP) {
        receipt.negative = true;
        receipt.reasonCode = info.errNum;
        receipt.description = info.errText;
    }
    const oftp::Indication out = od_->Handle(oftp::ReceiptRequest{receipt, info.signEERP});
    if (receipt.negative)
        events.SendingNERP(Conn(), shown);
    else
        events.SendingEERP(Conn(), shown);
    ReportUnsignedReceipt(out);
    if (oftp::Is<oftp::AbortIndication>(out)) {
        // The receipt stays owed: it goes again in the next session.
        sending_.reset();
        ErrorOut(false);
        Run(StepId::WaitDisconnect);
    }
    return false;
}

void OdetteSession::ReportUnsignedReceipt(const oftp::Indication& out) {
    const auto* sent = std::get_if<oftp::ReceiptSent>(&out);
    if (!sent || !sent->signingFailed)
        return;
    oftp::SessionEnd end = od_->Ending();
    end.reason = AbortReason::xERPSigningError;
    ErrorOut(false, end);
}

void OdetteSession::WaitRTR() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    // A receipt asked for while the partner's CD was due has gone now.
    ReportUnsignedReceipt(out);
    if (oftp::Is<oftp::AbortIndication>(out)) {
        sending_.reset();
        ErrorOut(false);
        Run(StepId::WaitDisconnect);
        return;
    }
    if (!oftp::Is<oftp::Ready>(out))
        return;
    if (sending_) {
        try {
            sending_->Confirm();
        } catch (const std::exception& error) {
            OdetteInterface().InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::EERPStore);
        }
        const oftp::Receipt taken = receipt_;
        sending_.reset();
        if (specialFiles_ && !taken.negative) {
            // The partner may have asked for certificates, which go out before the turn does.
            auto files = specialFiles_->AfterReceipt(taken);
            if (!files.empty()) {
                const std::size_t first = listOut_->Count();
                for (auto& file : files)
                    listOut_->AddFile(std::move(file));
                outIndex_ = first;
                flOut_ = first < listOut_->Count() ? &listOut_->GetFileLine(first) : nullptr;
                Run(StepId::IdleSpeaker);
                return;
            }
        }
    }
    if (SendAllEerp()) {
        od_->Handle(oftp::ChangeDirectionRequest{});
        doServer_ = StepId::IdleListener;
    }
}

void OdetteSession::EvaluateReceipt() {
    auto& events = OdetteInterface();
    const auto& receipt = receipt_;
    const bool negative = receipt.negative;
    TSentFileFlags wanted;
    wanted.virtualName = ToUtf8(receipt.fileName);
    wanted.fileDate = ToUtf8(receipt.date);
    wanted.fileTime = ToUtf8(receipt.time);
    wanted.fileTimeCounter = receipt.timeCount;
    DateTime when = Now();
    if (auto time = StrToDateTimeFmt("YYYYMMDDhhmmss", wanted.fileDate + wanted.fileTime))
        when = *time;
    if (Trim(wanted.virtualName) == kCommunicationSetupFile) {
        EvaluateSetupReceipt(wanted, when, negative);
        return;
    }
    const auto found = negative ? groupList_.NegativeMoveFile(wanted) : groupList_.MoveFile(wanted);
    ReceiptInfo shown{found ? found->fileName : std::string(),
                      found ? found->fileID : 0,
                      when,
                      found ? found->fileSize : 0,
                      wanted.virtualName,
                      negative ? receipt.reasonCode : 0,
                      negative ? receipt.description : std::string()};
    const Path folder = found ? groupList_.OutDir() : outDir_;
    if (negative)
        events.ReceivingNERP(Conn(), shown, folder);
    else
        events.ReceivingEERP(Conn(), shown, folder);
    if (found && (found->flags & kSentSignedEERP) != 0)
        CheckReceiptSignature(found->fileName, found->fileHash);
    else if (!found && !receipt.signature.empty())
        CheckReceiptSignature(wanted.virtualName, std::nullopt);
    else if (!found)
        events.InternalError(Conn(), wanted.virtualName, ErrorClass::Hint, InternalErrors::FileNotFoundInSent);
}

void OdetteSession::EvaluateSetupReceipt(const TSentFileFlags& wanted, DateTime when, bool negative) {
    auto& events = OdetteInterface();
    const auto& receipt = receipt_;
    // A NERP names the station that refused in its creator; an EERP answers from the station that the setup went to.
    groupList_.FindSFIDinGroup(negative ? receipt.creator : receipt.orig, receipt.dest);
    const std::string keyCode = groupList_.SelectedKeyCode();
    const ReceiptInfo shown{negative ? Tr("PDX rejected.") : Tr("PDX Setup accepted."),
                            0,
                            when,
                            1,
                            wanted.virtualName,
                            negative ? receipt.reasonCode : 0,
                            negative ? receipt.description : std::string()};
    if (negative)
        events.ReceivingNERP(Conn(), shown);
    else
        events.ReceivingEERP(Conn(), shown);
    // Only the answer to a setup that we really sent may switch a partner to our preferences.
    const auto sent = negative ? groupList_.NegativeMoveFile(wanted) : groupList_.MoveFile(wanted);
    if (!sent) {
        events.InternalError(Conn(), wanted.virtualName, ErrorClass::Hint, InternalErrors::FileNotFoundInSent);
        return;
    }
    if (!specialFiles_ || !specialFiles_->SetupAnswered(keyCode, !negative))
        return;
    events.InternalError(Conn(), negative ? Tr("New PDX setup rejected.") : Tr("New PDX setup activated."),
                         ErrorClass::Hint, InternalErrors::NoError);
}

void OdetteSession::CheckReceiptSignature(const std::string& fileName, const std::optional<std::string>& expectedHash) {
    auto& events = OdetteInterface();
    if (!security_) {
        events.InternalError(Conn(), {}, ErrorClass::Error, InternalErrors::EncryptionNotInitialized);
        return;
    }
    const auto& receipt = receipt_;
    using oftp2::TEERPSignatureResult;
    if (receipt.signature.empty()) {
        events.InternalError(Conn(), {}, ErrorClass::Warning, InternalErrors::xERPSigNotVerified, -1);
    } else {
        switch (security_->TakeVerdict()) {
        case TEERPSignatureResult::SignatureValid:
            events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::xERPSigIsValid);
            break;
        case TEERPSignatureResult::SignatureWrongContents:
            events.InternalError(Conn(), {}, ErrorClass::Warning, InternalErrors::xERPSigContentsWrong, -1);
            break;
        default:
            events.InternalError(Conn(), security_->ErrorText(), ErrorClass::Warning,
                                 InternalErrors::xERPSigNotVerified, security_->ErrorNumber());
            break;
        }
    }
    if (!expectedHash || expectedHash->empty())
        events.InternalError(Conn(), ToUtf8(receipt.fileName), ErrorClass::Hint, InternalErrors::FileNotFoundInSent,
                             -1);
    else if (FromHex(*expectedHash).value_or(Bytes()) != receipt.fileHash)
        events.InternalError(Conn(), fileName, ErrorClass::Warning, InternalErrors::xERPFileHashError, -1);
}

} // namespace qx5
