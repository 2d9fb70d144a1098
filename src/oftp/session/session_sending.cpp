#include "common/events/odette_interface.h"
#include "oftp/session/odette_session.h"

// The steps of a session while it is speaker: offer and send files, then the receipts owed (RFC 5024, 5.3.3 to
// 5.3.9 and 5.3.13). The files themselves are the sender's.

namespace qx5 {

using oftp::EsidReason;

FileSender::Parts OdetteSession::SenderParts() {
    return {*od_, partner_.SpecialFiles()};
}

FileSender::Terms OdetteSession::SenderTerms() const {
    return {.outDir = outDir_,
            .partnerName = partner_.Name(),
            .sfidDest = partner_.Record().GetSFID().substr(0, 26),
            .ownSSID = partner_.OwnSSID(),
            .uniqueDates = Funcs().useSendingDate};
}

void OdetteSession::IdleSpeaker() {
    line_.SetConnSuccess(true);
    isReceiving_ = false;
    file_.special = false;
    partner_.NoteAuthenticated(*od_);
    const FileSender::Parts parts = SenderParts();
    const bool selected = sender_.SelectNext(parts);
    auto& events = OdetteInterface();
    char format = Funcs().SendingFormat();
    if (selected && (format == 'F' || format == 'V') && Funcs().maxRecSize < 1) {
        format = 'U';
        events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::InvalidRecordSize);
    }
    if (sender_.HasFile() && od_->Agreed().mode == 'R') {
        events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::PartnerIsSender);
        sender_.Stop();
    }
    if (sender_.HasFile() && outDir_.string().size() < 4) {
        events.InternalError(Conn(), {}, ErrorClass::Warning, InternalErrors::NoOutDir);
        sender_.Stop();
    }
    if (sender_.HasFile()) {
        sender_.Offer(format, parts);
        od_->Handle(oftp::StartFileRequest{file_.offer});
        doServer_ = StepId::WaitFileOpen;
        cdReceived_ = false;
        return;
    }
    // The last file of the turn is out: the partner may speak next, and its receipts may follow.
    sender_.SettleMoves();
    if (!SendAllEerp())
        return;
    if (cdReceived_) {
        Release(EsidReason::Normal, {});
        events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::EndNoError);
        doServer_ = StepId::WaitDisconnect;
        return;
    }
    od_->Handle(oftp::ChangeDirectionRequest{});
    doServer_ = StepId::IdleListener;
}

void OdetteSession::WaitFileOpen() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (oftp::Is<oftp::AbortIndication>(out)) {
        line_.SetConnSuccess(false);
        sender_.Close();
        OdetteInterface().EndSendingFile(Conn(), false);
        ErrorOut(false);
        Run(StepId::WaitDisconnect);
        return;
    }
    if (const auto* confirm = std::get_if<oftp::StartFileConfirm>(&out))
        Run(sender_.Opened(confirm->answer, SenderParts()) ? StepId::SendData : StepId::IdleSpeaker);
}

void OdetteSession::SendData() {
    doServer_ = StepId::SendData;
    const FileSender::Sent sent = sender_.Send(SenderParts());
    report_.Progress(sender_.SentBytes(), sender_.AllSent());
    switch (sent) {
    case FileSender::Sent::Unreadable:
        // The file cannot be read to its end: the session ends so that the partner does not book a short file.
        line_.SetConnSuccess(false);
        Release(EsidReason::LocalEmergencyCloseDown, "File cannot be read");
        sender_.Close();
        OdetteInterface().EndSendingFile(Conn(), false);
        Run(StepId::WaitDisconnect);
        return;
    case FileSender::Sent::Aborted: SendFailed(true); return;
    case FileSender::Sent::AwaitingCredit: doServer_ = StepId::WaitDataContinue; return;
    case FileSender::Sent::More: return;
    case FileSender::Sent::Complete: break;
    }
    od_->Handle(oftp::CloseFileRequest{sender_.End(od_->Agreed())});
    doServer_ = StepId::WaitCloseFile;
}

void OdetteSession::SendFailed(bool closeFile) {
    line_.SetConnSuccess(false);
    if (closeFile)
        sender_.Close();
    file_.special = false;
    auto& events = OdetteInterface();
    events.EndSendingFile(Conn(), false);
    if (od_->Agreed().restart && sender_.HasFile())
        events.InternalError(Conn(), sender_.CurrentName(), ErrorClass::Hint, InternalErrors::PrepareRestart);
    ErrorOut(false);
    Run(StepId::WaitDisconnect);
}

void OdetteSession::WaitDataContinue() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (oftp::Is<oftp::Ready>(out))
        SendData();
    else if (oftp::Is<oftp::AbortIndication>(out))
        SendFailed(true);
}

void OdetteSession::WaitCloseFile() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (oftp::Is<oftp::AbortIndication>(out)) {
        SendFailed(true);
        return;
    }
    const auto* confirm = std::get_if<oftp::CloseFileConfirm>(&out);
    if (!confirm)
        return;
    cdRequired_ = confirm->changeDirection;
    sender_.Closed(confirm->answer, od_->Agreed());
    if (cdRequired_) {
        cdRequired_ = false;
        sender_.SettleMoves();
        doServer_ = StepId::IdleListener;
        return;
    }
    Run(StepId::IdleSpeaker);
}

} // namespace qx5

namespace qx5 {

// Receipts owed go out when the speaker has no file left.

SessionReceipts::Parts OdetteSession::ReceiptParts() {
    return {*od_, partner_.Security(), partner_.SpecialFiles(), reportEnd_};
}

bool OdetteSession::SendAllEerp() {
    const SessionReceipts::Sent sent = receipts_.SendNext(ReceiptParts(), partner_.OwnSSID());
    if (sent == SessionReceipts::Sent::NoneOwed)
        return true;
    doServer_ = StepId::WaitRTR;
    cdReceived_ = false;
    if (sent == SessionReceipts::Sent::Failed) {
        ErrorOut(false);
        Run(StepId::WaitDisconnect);
    }
    return false;
}

void OdetteSession::WaitRTR() {
    using What = SessionReceipts::Answered::What;
    SessionReceipts::Answered answered = receipts_.AwaitRTR(ReceiptParts());
    switch (answered.what) {
    case What::Waiting: return;
    case What::Failed:
        ErrorOut(false);
        Run(StepId::WaitDisconnect);
        return;
    case What::FilesToSend:
        sender_.Append(std::move(answered.files));
        Run(StepId::IdleSpeaker);
        return;
    case What::Confirmed: break;
    }
    if (SendAllEerp()) {
        od_->Handle(oftp::ChangeDirectionRequest{});
        doServer_ = StepId::IdleListener;
    }
}

} // namespace qx5
