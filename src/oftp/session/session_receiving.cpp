#include "common/events/odette_interface.h"
#include "oftp/session/odette_session.h"

// The steps of a session while it is listener: the partner offers files, sends their data and receipts, or hands
// the turn over (RFC 5024, 5.3.3 to 5.3.9). The files themselves are the receiver's.

namespace qx5 {

using oftp::EsidReason;

FileReceiver::Parts OdetteSession::ReceiverParts() const {
    return {od_->Agreed(), partner_.SpecialFiles(), partner_.Blocked()};
}

void OdetteSession::AbortReception() {
    receiver_.Abort(ReceiverParts());
}

void OdetteSession::IdleListener() {
    line_.SetConnSuccess(true);
    isReceiving_ = true;
    partner_.NoteAuthenticated(*od_);
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (const auto* offered = std::get_if<oftp::StartFileIndication>(&out)) {
        file_.offer = offered->offer;
        const oftp::FileAnswer answer = receiver_.Answer(ReceiverParts());
        od_->Handle(oftp::StartFileResponse{answer});
        if (answer.accepted)
            doServer_ = StepId::ReceiveData;
    } else if (const auto* received = std::get_if<oftp::ReceiptIndication>(&out)) {
        receipts_.Evaluate(received->receipt, ReceiptParts(), outDir_);
    } else if (oftp::Is<oftp::ChangeDirectionIndication>(out)) {
        cdRequired_ = false;
        cdReceived_ = true;
        Run(StepId::IdleSpeaker);
    } else if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        // Only a regular end, or a partner that drops an idle line after the last file, count as success.
        const AbortReason reason = abort->end.reason;
        const bool regularEnd = reason == AbortReason::releaseInd && abort->end.reasonCode == Code(EsidReason::Normal);
        const bool droppedWhenIdle = reason == AbortReason::disconnectedData && !line_.Outcome().Failed() &&
                                     line_.GetL3Type() != TL3Type::l3tISDN;
        line_.SetConnSuccess(regularEnd || droppedWhenIdle);
        ErrorOut(true, abort->end);
        Run(StepId::WaitDisconnect);
    }
}

void OdetteSession::ReceiveData() {
    oftp::Indication out = od_->Handle(oftp::Poll{});
    if (auto* data = std::get_if<oftp::DataIndication>(&out)) {
        const bool decoded = receiver_.Decode(*data->block);
        data->block.Reset();
        // The partner goes on sending while the block is hashed and written.
        if (decoded && data->creditRequired)
            od_->Handle(oftp::CreditRequest{});
        receiver_.Store();
        if (!decoded) {
            // A subrecord that runs past its block: nothing after it can be trusted.
            AbortReception();
            Release(EsidReason::InvalidData, "Invalid subrecord in DATA", AbortReason::wrongDataBlock);
            ErrorOut(false);
            Run(StepId::WaitDisconnect);
            return;
        }
        report_.Progress(receiver_.Received());
    } else if (const auto* ended = std::get_if<oftp::CloseFileIndication>(&out)) {
        file_.end = ended->end;
        EndOfFile();
    } else if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        AbortReception();
        line_.SetConnSuccess(false);
        file_.answer.accepted = false;
        ErrorOut(false, abort->end);
        Run(StepId::WaitDisconnect);
    }
}

void OdetteSession::EndOfFile() {
    report_.Progress(receiver_.Received(), true);
    const oftp::FileAnswer answer = receiver_.End(ReceiverParts());
    // The turn comes back after a reserved file, and after any file where the partner's record wants it back while
    // there is something to send.
    cdRequired_ = false;
    const bool changeDirection =
        file_.special || (forceCD_ && (sender_.HasFile() || groupList_.EERPAvailable(Receipts::All)));
    file_.special = false;
    od_->Handle(oftp::CloseFileResponse{answer, changeDirection});
    doServer_ = StepId::IdleListener;
}

} // namespace qx5
