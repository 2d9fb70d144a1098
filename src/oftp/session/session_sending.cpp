/*
 * Runs our turn as speaker in stages: each step sends something or polls the machine, and returns
 * a `TurnStep` that tells the session to stay, listen, close, disconnect or fail. A file goes from
 * offer to answer, then alternates between data and waiting for credit, and its confirmed end
 * leads straight to the next offer. With no file left, receipts go out one by one, then the turn
 * is handed back or the session released. `stage_` and `handedOver_` carry this from step to step.
 * `Begin` prepares the coder, the folder and the file list that the stages work on, so it comes
 * before them.
 */
#include "oftp/session/session_sending.h"

#include "common/events/odette_interface.h"
#include "jobs/list/job_list.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/system/kill_point.h"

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
    // The flags are characters: '0' in both leaves the handling as it is, '1' in either one
    // switches it.
    if (partner_.Flag(PartnerFlag::EngDatVersion) > '0' || partner_.Flag(PartnerFlag::EngPartVersion) > '0')
        files.SetEngFileHandling(TEngDatFileHandling::engONLY);
    TExtFileFlagSet required;
    if (Funcs().ebcDicSend)
        required.Insert(TExtFileFlag::eff_Ebcdic);
    files.LoadDir(outDir, required);
    files.LoadExtInfos(ExtInfo::Load);
    // Both removals add up to one message: 2 files that jobs send and 1 that does not fit are told
    // as 3.
    std::size_t dropped = JobList().CompareFileList(files, partner_.Record().GetKeyCode());
    dropped += sender_.DropUnfitFiles(files);
    if (dropped > 0)
        OdetteInterface().DebugOut(Conn(), Format(Tr("%d files from existing jobs removed."), dropped));
}

void SessionSending::Begin(TFileList& files, FileSender::Terms terms, const oftp::Agreement& agreed) {
    sender_.MakeCoder(agreed);
    // Copied before `terms` is moved into the sender; after the move the path could be empty.
    outDir_ = terms.outDir;
    sender_.Start(files, std::move(terms));
}

TurnStep SessionSending::Take(OdetteObj& machine, bool handedOver) {
    handedOver_ = handedOver;
    return Run(Stage::Idle, machine);
}

// Enters a stage and works it in the same call, so the turn does not wait for another step of the
// session.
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

TurnStep SessionSending::Idle(OdetteObj& machine, TOdetteInterface::Hold* reports) {
    // Between files nothing is in flight, so the connection counts as a success until a command
    // fails; `Lost` and the other failure paths take it back.
    line_.SetConnSuccess(true);
    partner_.NoteAuthenticated(machine);
    const FileSender::Parts parts = SenderParts(machine);
    const bool selected = sender_.SelectNext(parts);
    auto& events = OdetteInterface();
    char format = Funcs().SendingFormat();
    // Formats 'F' and 'V' need a record size of at least 1. With 0 the file is offered as 'U' and
    // a hint is given, but only if a file was selected at all.
    if (selected && (format == 'F' || format == 'V') && Funcs().maxRecSize < 1) {
        format = 'U';
        events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::InvalidRecordSize);
    }
    // Only the sender is stopped here and in the next test, not the session: `HasFile` is asked
    // again further down, and receipts owed can still go out.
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
        stage_ = Stage::WaitFileOpen;
        // From here on we have said something: if the partner gave us the turn and we sent one
        // file, the turn ends with a CD and not with the end of the session.
        handedOver_ = false;
        oftp::Indication out = machine.Handle(oftp::StartFileRequest{sender_.Offered()});
        // The file before is registered as sent, and the reports reach the screen and the log, while the offer
        // travels.
        sender_.SettleTaken();
        if (reports)
            reports->Release();
        return FileOpening(std::move(out), machine);
    }
    // No offer follows that the held reports could wait for.
    if (reports)
        reports->Release();
    // The last file of the turn is out: the partner may speak next, and its receipts may follow.
    sender_.SettleMoves();
    // A receipt goes before either ending, and `WaitRTR` then decides how the turn goes on.
    if (auto receipt = SendReceipt(machine))
        return *receipt;
    if (handedOver_)
        return Release(machine);
    return HandBack(machine);
}

TurnStep SessionSending::Release(OdetteObj& machine) {
    const oftp::Indication out = machine.Handle(oftp::ReleaseRequest{EsidReason::Normal, {}});
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out))
        return Lost(*abort);
    OdetteInterface().InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::EndNoError);
    return TurnStep::To(Next::Close);
}

TurnStep SessionSending::HandBack(OdetteObj& machine) {
    const oftp::Indication out = machine.Handle(oftp::ChangeDirectionRequest{});
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out))
        return Lost(*abort);
    return TurnStep::To(Next::Listen);
}

TurnStep SessionSending::Lost(const oftp::AbortIndication& abort) {
    line_.SetConnSuccess(false);
    return TurnStep::Failed(abort.end);
}

bool SessionSending::HasOutgoingFolder() const {
    // Counts the characters of the path: "C:\" has 3 and is refused, "C:\a" has 4 and passes.
    return outDir_.string().size() >= kShortestOutgoingFolder;
}

TurnStep SessionSending::WaitFileOpen(OdetteObj& machine) {
    return FileOpening(machine.Handle(oftp::Poll{}), machine);
}

TurnStep SessionSending::FileOpening(const oftp::Indication& out, OdetteObj& machine) {
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        line_.SetConnSuccess(false);
        sender_.Close();
        OdetteInterface().EndSendingFile(Conn(), false);
        return TurnStep::Failed(abort->end);
    }
    // An accepted offer sends its first data in this same call; otherwise `Idle` runs at once and
    // looks for the next file.
    if (const auto* confirm = std::get_if<oftp::StartFileConfirm>(&out))
        return Run(sender_.Opened(confirm->answer, SenderParts(machine)) ? Stage::SendData : Stage::Idle, machine);
    return TurnStep::Stay();
}

TurnStep SessionSending::SendData(OdetteObj& machine) {
    // Set here as well because `WaitDataContinue` calls this method directly; after `More` the
    // next step has to come back to sending.
    stage_ = Stage::SendData;
    const FileSender::Sent sent = sender_.Send(SenderParts(machine));
    // `AllSent` makes the last report final, so the full count is shown even within the progress
    // interval.
    report_.Progress(sender_.SentBytes(), sender_.AllSent());
    using What = FileSender::Sent::What;
    switch (sent.what) {
    case What::Unreadable: return Unreadable(machine);
    case What::Aborted: return SendFailed(machine, *sent.end);
    case What::AwaitingCredit:
        KillPoint("mid-sending");
        stage_ = Stage::WaitDataContinue;
        // The window leaves when this step ends; the next step, at once, codes the following one.
        if (sender_.MayCodeAhead())
            line_.StepAt(SteadyNow());
        return TurnStep::Stay();
    case What::More: return TurnStep::Stay();
    case What::Complete: break;
    }
    // Set before the request, so that an answer still outstanding is polled for by
    // `WaitCloseFile`.
    stage_ = Stage::WaitCloseFile;
    return FileClosing(machine.Handle(oftp::CloseFileRequest{sender_.End()}), machine);
}

TurnStep SessionSending::Unreadable(OdetteObj& machine) {
    // The file cannot be read to its end: the session ends so that the partner does not book a short file.
    line_.SetConnSuccess(false);
    const oftp::Indication out =
        machine.Handle(oftp::ReleaseRequest{EsidReason::LocalEmergencyCloseDown, "File cannot be read"});
    sender_.Close();
    OdetteInterface().EndSendingFile(Conn(), false);
    // Without its ESID the partner learns nothing of why: the failure of the line is reported instead.
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out))
        return TurnStep::Failed(abort->end);
    return TurnStep::To(Next::Disconnect);
}

TurnStep SessionSending::SendFailed(OdetteObj& machine, const oftp::SessionEnd& end) {
    line_.SetConnSuccess(false);
    sender_.Close();
    auto& events = OdetteInterface();
    events.EndSendingFile(Conn(), false);
    // The hint is given only if a restart was agreed and the sender still has a file to go.
    if (machine.Agreed().restart && sender_.HasFile())
        events.InternalError(Conn(), sender_.CurrentName(), ErrorClass::Hint, InternalErrors::PrepareRestart);
    return TurnStep::Failed(end);
}

TurnStep SessionSending::WaitDataContinue(OdetteObj& machine) {
    const oftp::Indication out = machine.Handle(oftp::Poll{});
    if (oftp::Is<oftp::Ready>(out))
        return SendData(machine);
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out))
        return SendFailed(machine, abort->end);
    // Neither credit nor failure has come, so the wait is used to code the following window. A
    // read error found here ends the session just as one found while sending.
    if (!sender_.CodeAhead(SenderParts(machine)))
        return Unreadable(machine);
    return TurnStep::Stay();
}

TurnStep SessionSending::WaitCloseFile(OdetteObj& machine) {
    return FileClosing(machine.Handle(oftp::Poll{}), machine);
}

TurnStep SessionSending::FileClosing(const oftp::Indication& out, OdetteObj& machine) {
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out))
        return SendFailed(machine, abort->end);
    const auto* confirm = std::get_if<oftp::CloseFileConfirm>(&out);
    if (!confirm)
        return TurnStep::Stay();
    // The end of the file, and what the choice of the next one reports, follow the next offer onto the line.
    TOdetteInterface::Hold reports(OdetteInterface());
    sender_.Closed(confirm->answer, machine.Agreed());
    // The partner takes the turn with its answer. No offer follows, so the reports are released
    // and the moves settled here; files and receipts still waiting are left for a later turn.
    if (confirm->changeDirection) {
        reports.Release();
        sender_.SettleMoves();
        return TurnStep::To(Next::Listen);
    }
    stage_ = Stage::Idle;
    // Called directly and not through `Run`, which could not pass the held reports on.
    return Idle(machine, &reports);
}

// Receipts owed go out when the speaker has no file left.

std::optional<TurnStep> SessionSending::SendReceipt(OdetteObj& machine) {
    using What = SessionReceipts::Sent::What;
    SessionReceipts::Sent sent = receipts_.SendNext(ReceiptParts(machine), partner_.OwnSSID());
    if (sent.what == What::NoneOwed)
        return std::nullopt;
    stage_ = Stage::WaitRTR;
    // A receipt counts as something said, so the turn is handed back afterwards and the session
    // does not end.
    handedOver_ = false;
    if (sent.what == What::Failed)
        return TurnStep::Failed(std::move(*sent.end));
    return TurnStep::Stay();
}

TurnStep SessionSending::WaitRTR(OdetteObj& machine) {
    using What = SessionReceipts::Answered::What;
    SessionReceipts::Answered answered = receipts_.AwaitRTR(ReceiptParts(machine));
    switch (answered.what) {
    case What::Waiting: return TurnStep::Stay();
    case What::Failed: return TurnStep::Failed(std::move(*answered.end));
    // New files go out at once, ahead of the receipts still owed.
    case What::FilesToSend: sender_.Append(std::move(answered.files)); return Run(Stage::Idle, machine);
    case What::Confirmed: break;
    }
    // Each confirmed receipt sends the next one. With three owed, `Idle` sends the first, the
    // first two confirmations send the second and third, and the last one hands the turn back.
    if (auto receipt = SendReceipt(machine))
        return *receipt;
    return HandBack(machine);
}

} // namespace qx5
