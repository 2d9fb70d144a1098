#include "oftp/session/session_sending.h"

#include "common/events/odette_interface.h"
#include "jobs/list/job_list.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace qx5 {

using oftp::EsidReason;
using Next = TurnStep::Next;

namespace {

/// A path shorter than this names no outgoing folder: the partner's record has none.
constexpr std::size_t kShortestOutgoingFolder = 4;

} // namespace

void SessionSending::Collect(TFileList& files, const Path& outDir) {
    files.fixedFileNames = Funcs().fixedFileName;
    files.useFullWinChars = Funcs().extendedFileName;
    if (partner_.Flag(PartnerFlag::EngDatVersion) > '0' || partner_.Flag(PartnerFlag::EngPartVersion) > '0')
        files.SetEngFileHandling(TEngDatFileHandling::engONLY);
    TExtFileFlagSet required;
    if (Funcs().ebcDicSend)
        required.Insert(TExtFileFlag::eff_Ebcdic);
    files.LoadDir(outDir, required);
    files.LoadExtInfos(ExtInfo::Load);
    std::size_t dropped = JobList().CompareFileList(files, partner_.Record().GetKeyCode());
    dropped += sender_.DropUnfitFiles(files);
    if (dropped > 0)
        OdetteInterface().DebugOut(Conn(), Format(Tr("%d files from existing jobs removed."), dropped));
}

void SessionSending::Begin(TFileList& files, FileSender::Terms terms, const oftp::Agreement& agreed) {
    sender_.MakeCoder(agreed);
    outDir_ = terms.outDir;
    sender_.Start(files, std::move(terms));
}

TurnStep SessionSending::Take(OdetteObj& machine, bool handedOver) {
    handedOver_ = handedOver;
    return Run(Stage::Idle, machine);
}

TurnStep SessionSending::Run(Stage stage, OdetteObj& machine) {
    stage_ = stage;
    return Step(machine);
}

TurnStep SessionSending::Step(OdetteObj& machine) {
    switch (stage_) {
    case Stage::Idle: return Idle(machine);
    case Stage::WaitFileOpen: return WaitFileOpen(machine);
    case Stage::SendData: return SendData(machine);
    case Stage::WaitDataContinue: return WaitDataContinue(machine);
    case Stage::WaitCloseFile: return WaitCloseFile(machine);
    case Stage::WaitRTR: return WaitRTR(machine);
    }
    return TurnStep::Stay();
}

TurnStep SessionSending::Idle(OdetteObj& machine) {
    line_.SetConnSuccess(true);
    partner_.NoteAuthenticated(machine);
    const FileSender::Parts parts = SenderParts(machine);
    const bool selected = sender_.SelectNext(parts);
    auto& events = OdetteInterface();
    char format = Funcs().SendingFormat();
    if (selected && (format == 'F' || format == 'V') && Funcs().maxRecSize < 1) {
        format = 'U';
        events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::InvalidRecordSize);
    }
    if (sender_.HasFile() && machine.Agreed().mode == oftp::kReceiverOnly) {
        events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::PartnerIsSender);
        sender_.Stop();
    }
    if (sender_.HasFile() && !HasOutgoingFolder()) {
        events.InternalError(Conn(), {}, ErrorClass::Warning, InternalErrors::NoOutDir);
        sender_.Stop();
    }
    if (sender_.HasFile()) {
        sender_.Offer(format, parts);
        machine.Handle(oftp::StartFileRequest{sender_.Offered()});
        stage_ = Stage::WaitFileOpen;
        handedOver_ = false;
        return TurnStep::Stay();
    }
    // The last file of the turn is out: the partner may speak next, and its receipts may follow.
    sender_.SettleMoves();
    if (auto receipt = SendReceipt(machine))
        return *receipt;
    if (handedOver_) {
        machine.Handle(oftp::ReleaseRequest{EsidReason::Normal, {}});
        events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::EndNoError);
        return TurnStep::To(Next::Close);
    }
    machine.Handle(oftp::ChangeDirectionRequest{});
    return TurnStep::To(Next::Listen);
}

bool SessionSending::HasOutgoingFolder() const {
    return outDir_.string().size() >= kShortestOutgoingFolder;
}

TurnStep SessionSending::WaitFileOpen(OdetteObj& machine) {
    const oftp::Indication out = machine.Handle(oftp::Poll{});
    if (oftp::Is<oftp::AbortIndication>(out)) {
        line_.SetConnSuccess(false);
        sender_.Close();
        OdetteInterface().EndSendingFile(Conn(), false);
        return TurnStep::Failed();
    }
    if (const auto* confirm = std::get_if<oftp::StartFileConfirm>(&out))
        return Run(sender_.Opened(confirm->answer, SenderParts(machine)) ? Stage::SendData : Stage::Idle, machine);
    return TurnStep::Stay();
}

TurnStep SessionSending::SendData(OdetteObj& machine) {
    stage_ = Stage::SendData;
    const FileSender::Sent sent = sender_.Send(SenderParts(machine));
    report_.Progress(sender_.SentBytes(), sender_.AllSent());
    switch (sent) {
    case FileSender::Sent::Unreadable: return Unreadable(machine);
    case FileSender::Sent::Aborted: return SendFailed(machine);
    case FileSender::Sent::AwaitingCredit:
        stage_ = Stage::WaitDataContinue;
        // The window leaves when this step ends; the next step, at once, codes the following one.
        if (sender_.MayCodeAhead())
            line_.StepAt(SteadyNow());
        return TurnStep::Stay();
    case FileSender::Sent::More: return TurnStep::Stay();
    case FileSender::Sent::Complete: break;
    }
    machine.Handle(oftp::CloseFileRequest{sender_.End()});
    stage_ = Stage::WaitCloseFile;
    return TurnStep::Stay();
}

TurnStep SessionSending::Unreadable(OdetteObj& machine) {
    // The file cannot be read to its end: the session ends so that the partner does not book a short file.
    line_.SetConnSuccess(false);
    machine.Handle(oftp::ReleaseRequest{EsidReason::LocalEmergencyCloseDown, "File cannot be read"});
    sender_.Close();
    OdetteInterface().EndSendingFile(Conn(), false);
    return TurnStep::To(Next::Disconnect);
}

TurnStep SessionSending::SendFailed(OdetteObj& machine) {
    line_.SetConnSuccess(false);
    sender_.Close();
    auto& events = OdetteInterface();
    events.EndSendingFile(Conn(), false);
    if (machine.Agreed().restart && sender_.HasFile())
        events.InternalError(Conn(), sender_.CurrentName(), ErrorClass::Hint, InternalErrors::PrepareRestart);
    return TurnStep::Failed();
}

TurnStep SessionSending::WaitDataContinue(OdetteObj& machine) {
    const oftp::Indication out = machine.Handle(oftp::Poll{});
    if (oftp::Is<oftp::Ready>(out))
        return SendData(machine);
    if (oftp::Is<oftp::AbortIndication>(out))
        return SendFailed(machine);
    if (!sender_.CodeAhead(SenderParts(machine)))
        return Unreadable(machine);
    return TurnStep::Stay();
}

TurnStep SessionSending::WaitCloseFile(OdetteObj& machine) {
    const oftp::Indication out = machine.Handle(oftp::Poll{});
    if (oftp::Is<oftp::AbortIndication>(out))
        return SendFailed(machine);
    const auto* confirm = std::get_if<oftp::CloseFileConfirm>(&out);
    if (!confirm)
        return TurnStep::Stay();
    sender_.Closed(confirm->answer, machine.Agreed());
    if (confirm->changeDirection) {
        sender_.SettleMoves();
        return TurnStep::To(Next::Listen);
    }
    return Run(Stage::Idle, machine);
}

// Receipts owed go out when the speaker has no file left.

std::optional<TurnStep> SessionSending::SendReceipt(OdetteObj& machine) {
    const SessionReceipts::Sent sent = receipts_.SendNext(ReceiptParts(machine), partner_.OwnSSID());
    if (sent == SessionReceipts::Sent::NoneOwed)
        return std::nullopt;
    stage_ = Stage::WaitRTR;
    handedOver_ = false;
    if (sent == SessionReceipts::Sent::Failed)
        return TurnStep::Failed();
    return TurnStep::Stay();
}

TurnStep SessionSending::WaitRTR(OdetteObj& machine) {
    using What = SessionReceipts::Answered::What;
    SessionReceipts::Answered answered = receipts_.AwaitRTR(ReceiptParts(machine));
    switch (answered.what) {
    case What::Waiting: return TurnStep::Stay();
    case What::Failed: return TurnStep::Failed();
    case What::FilesToSend: sender_.Append(std::move(answered.files)); return Run(Stage::Idle, machine);
    case What::Confirmed: break;
    }
    if (auto receipt = SendReceipt(machine))
        return *receipt;
    machine.Handle(oftp::ChangeDirectionRequest{});
    return TurnStep::To(Next::Listen);
}

} // namespace qx5
