#include "oftp/session/session_receiving.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/partners/partners.h"
#include "jobs/eerp/received_files.h"
#include "oftp/postproc/post_processing.h"
#include "oftp/protocol/data_decoder.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/system/kill_point.h"

namespace qx5 {

using oftp::EsidReason;
using Next = TurnStep::Next;

TurnStep SessionReceiving::Step(OdetteObj& machine) {
    // Our EFPA has left by now: the step after it queues the receipt owed.
    receiver_.QueueWaitingReceipt();
    switch (stage_) {
    case Stage::Idle: return Idle(machine);
    case Stage::ReceiveData: return ReceiveData(machine.Handle(oftp::Poll{}), machine);
    }
    return TurnStep::Stay();
}

TurnStep SessionReceiving::Act(oftp::Indication out, OdetteObj& machine) {
    return stage_ == Stage::ReceiveData ? ReceiveData(std::move(out), machine) : Listen(out, machine);
}

TurnStep SessionReceiving::Idle(OdetteObj& machine) {
    line_.SetConnSuccess(true);
    partner_.NoteAuthenticated(machine);
    return Listen(machine.Handle(oftp::Poll{}), machine);
}

TurnStep SessionReceiving::Listen(const oftp::Indication& out, OdetteObj& machine) {
    if (const auto* offered = std::get_if<oftp::StartFileIndication>(&out)) {
        const oftp::FileAnswer answer = receiver_.Answer(offered->offer, ReceiverParts(machine));
        if (answer.accepted)
            stage_ = Stage::ReceiveData;
        return Act(machine.Handle(oftp::StartFileResponse{answer}), machine);
    }
    if (const auto* received = std::get_if<oftp::ReceiptIndication>(&out)) {
        // The file that it names has left "sent" before the partner has our RTR and may forget the receipt.
        receipts_.Evaluate(received->receipt, ReceiptParts(machine), outDir_);
        return Listen(machine.Handle(oftp::ReceiptResponse{}), machine);
    }
    if (oftp::Is<oftp::ChangeDirectionIndication>(out))
        return TurnStep::To(Next::Speak);
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        // Only a regular end, or a partner that drops an idle line after the last file, count as success.
        const AbortReason reason = abort->end.reason;
        const bool regularEnd =
            reason == AbortReason::releaseInd && Code(abort->end.reasonCode) == Code(EsidReason::Normal);
        const bool droppedWhenIdle = reason == AbortReason::disconnectedData && !line_.Outcome().Failed() &&
                                     line_.GetL3Type() != TL3Type::l3tISDN;
        line_.SetConnSuccess(regularEnd || droppedWhenIdle);
        return TurnStep::Failed(abort->end, true);
    }
    return TurnStep::Stay();
}

TurnStep SessionReceiving::ReceiveData(oftp::Indication out, OdetteObj& machine) {
    auto* data = std::get_if<oftp::DataIndication>(&out);
    if (data && oftp::SubrecordsFit(data->block->Data())) {
        // The window's blocks wait, and its credit leaves before they are decoded and written: the partner's next
        // window travels meanwhile. What the machine tells of the credit finds them written.
        receiver_.Hold(std::move(data->block));
        if (data->creditRequired)
            return ReceiveData(machine.Handle(oftp::CreditRequest{}), machine);
        if (receiver_.HeldFull())
            StoreHeld();
        return TurnStep::Stay();
    }
    // Whatever else comes, or nothing yet, finds the data before it written.
    StoreHeld();
    if (data) {
        // A subrecord that runs past its block: what came before it is kept, nothing after it can be trusted.
        receiver_.Decode(*data->block);
        data->block.Reset();
        receiver_.Store();
        Abort(machine);
        const oftp::ReleaseRequest release{EsidReason::InvalidData, "Invalid subrecord in DATA",
                                           AbortReason::wrongDataBlock};
        const oftp::Indication released = machine.Handle(release);
        // Without its ESID the partner learns nothing of why: the failure of the line is reported instead.
        if (const auto* abort = std::get_if<oftp::AbortIndication>(&released))
            return TurnStep::Failed(abort->end);
        return TurnStep::Failed({*release.fault, release.reason, release.description});
    }
    if (const auto* ended = std::get_if<oftp::CloseFileIndication>(&out))
        return EndOfFile(machine, ended->end);
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        Abort(machine);
        line_.SetConnSuccess(false);
        return TurnStep::Failed(abort->end);
    }
    return TurnStep::Stay();
}

void SessionReceiving::StoreHeld() {
    if (!receiver_.Holds())
        return;
    KillPoint("mid-reception");
    receiver_.StoreHeld();
    report_.Progress(receiver_.Received());
}

TurnStep SessionReceiving::EndOfFile(OdetteObj& machine, const oftp::FileEnd& end) {
    report_.Progress(receiver_.Received(), true);
    const oftp::FileAnswer answer = receiver_.End(end, ReceiverParts(machine));
    KillPoint("received-before-answer");
    // The turn comes back after a reserved file, and after any file where the partner's record wants it back while
    // there is something to send.
    const bool changeDirection = receiver_.Special() || wantsTurn_(receiver_.ReceiptWaiting());
    stage_ = Stage::Idle;
    const oftp::Indication out = machine.Handle(oftp::CloseFileResponse{answer, changeDirection});
    // The receipt's queue file is written at once after the EFPA, while the partner's next command is on its way.
    if (receiver_.ReceiptWaiting())
        line_.StepAt(SteadyNow());
    return Listen(out, machine);
}

void SessionReceiving::HandOver(bool fallback) {
    // The receipts that the partner confirmed have left the queue, and their lines are in the record written here.
    receipts_.Settle();
    receiver_.QueueWaitingReceipt();
    receiver_.DiscardSpare();
    auto& events = OdetteInterface();
    try {
        ReceivedFiles::WriteAll();
    } catch (const std::exception& error) {
        events.InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError);
    }
    if (receiver_.Booked().Empty()) {
        if (fallback)
            events.PostProcFinished(Conn(), true);
        return;
    }
    auto* postProc = FindService<TOdettePostProcessing>();
    for (auto& entry : receiver_.Booked().Entries()) {
        TOFTPPartnerRead member;
        Path inFolder;
        if (member.SetPartner(entry.keyCode))
            inFolder = PartnerFolder(member.GetDirIncoming());
        if (!postProc) {
            events.InternalError(
                Conn(), Format(Tr("The received files of \"%s\" wait for their post-processing."), entry.keyCode),
                ErrorClass::Warning);
            continue;
        }
        // Post-processing reports its end once for each hand-over, maybe after the connection has closed.
        events.ExpectPostProc(Conn());
        postProc->TransferFinished(Conn(), entry.keyCode, !partner_.Funcs().blindEERP, inFolder, *entry.files,
                                   line_.GetJobID());
    }
    receiver_.Booked().Entries().clear();
    if (!postProc && fallback)
        events.PostProcFinished(Conn(), true);
}

} // namespace qx5
