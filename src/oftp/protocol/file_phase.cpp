/*
 * Runs the turn-taking of speaker and listener between files. A request first passes through Take,
 * which stores what it carries and returns its UserIn; Step then acts on that value, and Tell
 * turns the resulting UserOut into an indication with its data. While a file is under way Step
 * hands the request to file_, and state_ counts again only once that file is done. Reasons for
 * refusals are kept in parts_.ending, which the file transfer reads as well.
 */
#include "oftp/protocol/file_phase.h"

namespace qx5::oftp {

void FilePhase::Begin(bool speaker, IOftpSecurity* security) {
    security_ = security;
    file_.Forget();
    receipt_.Forget();
    Enter(speaker ? State::IDLESP : State::IDLELI);
}

// What the requests carry ----------------------------------------------------------------------------------------

UserIn FilePhase::Take(const StartFileRequest& request) {
    file_.Offer(request.offer);
    return UserIn::f_start_file_rq;
}

UserIn FilePhase::Take(const StartFileResponse& response) {
    // Noted here because FileTransfer builds the SFNA from ending.Refusal(); the verdict, the
    // restart position and the retry flag go into file_.
    parts_.ending.Note(response.answer.refusal);
    file_.Answer(response.answer);
    return UserIn::f_start_file_rs;
}

UserIn FilePhase::Take(DataRequest& request) {
    // The block is moved out of the request; Drop covers the case that no state takes it.
    file_.Hold(std::move(request.block), request.size);
    return UserIn::f_data_rq;
}

UserIn FilePhase::Take(const CloseFileRequest& request) {
    file_.Close(request.end);
    return UserIn::f_close_file_rq;
}

UserIn FilePhase::Take(const CloseFileResponse& response) {
    parts_.ending.Note(response.answer.refusal);
    file_.Ended(response.answer.accepted, response.changeDirection);
    return UserIn::f_close_file_rs;
}

UserIn FilePhase::Take(const ReceiptRequest& request) {
    receipt_.Request(request);
    if (request.receipt.negative)
        parts_.ending.Note(request.receipt);
    return request.receipt.negative ? UserIn::f_nerp_rq : UserIn::f_eerp_rq;
}

std::optional<Indication> FilePhase::Tell(UserOut out) {
    switch (out) {
    case UserOut::f_start_file_ind: return StartFileIndication{file_.TheOffer()};
    case UserOut::f_start_file_cf: return StartFileConfirm{file_.StartAnswer()};
    case UserOut::f_data_ind: {
        const bool creditRequired = file_.CreditRequired();
        // TakeHeld hands the block over, so Tell must be called only once per f_data_ind.
        return DataIndication{file_.TakeHeld(), creditRequired};
    }
    case UserOut::f_close_file_ind: return CloseFileIndication{file_.TheEnd()};
    case UserOut::f_close_file_cf: return CloseFileConfirm{file_.EndAnswer(), file_.ChangeDirection()};
    case UserOut::f_eerp_ind:
    case UserOut::f_nerp_ind: return ReceiptIndication{receipt_.Current()};
    case UserOut::f_receipt_sent: return ReceiptSent{receipt_.TakeSigningFailed()};
    default: return std::nullopt;
    }
}

// The step ---------------------------------------------------------------------------------------------------------

UserOut FilePhase::Step(UserIn request) {
    if (file_.Running()) {
        const UserOut out = file_.Step(request);
        // The step that finishes the file also sets the turn: an EFNA from the partner leaves
        // After::Speak, so the next step runs IdleSpeaker. The caller still gets the result of the
        // file's last step.
        if (!file_.Running()) {
            switch (file_.Next()) {
            case FileTransfer::After::Speak: Enter(State::IDLESP); break;
            case FileTransfer::After::Listen: Enter(State::IDLELI); break;
            case FileTransfer::After::AwaitCD: Enter(State::WFCD); break;
            }
        }
        return out;
    }
    switch (state_) {
    case State::IDLESP: return IdleSpeaker(request);
    case State::WFRTR: return AwaitRTR();
    case State::IDLELI: return IdleListener(false);
    case State::IDLELICD: return IdleListener(true);
    case State::RTRDUE: return AnswerReceipt(request);
    case State::WFCD: return AwaitCD(request);
    case State::ERSTWFCD:
    case State::SFSTWFCD:
    case State::NRSTWFCD: return AwaitCDThen(state_);
    }
    return UserOut::f_busy;
}

UserOut FilePhase::SendReceipt() {
    parts_.timer.Start();
    const std::optional<Receipt> out = receipt_.Outgoing(Level(), security_);
    // Without a receipt from Outgoing, or when Send fails, the session ends: from then on the
    // machine only waits for the line to go down.
    if (out && parts_.link.Send([&](Room room) { return WriteReceipt(room, Level(), *out); })) {
        Enter(State::WFRTR);
        return UserOut::f_receipt_sent;
    }
    parts_.ending.WaitFor(EndOfSession::Wait::Disconnect);
    return UserOut::f_abort_ind;
}

UserOut FilePhase::SendOffer() {
    // state_ stays as it is: the offer puts file_ into a stage of its own, and Step serves file_
    // first until Next() sets the new state.
    file_.SendOffer();
    return UserOut::f_busy;
}

// The speaker ------------------------------------------------------------------------------------------------------

UserOut FilePhase::IdleSpeaker(UserIn request) {
    switch (request) {
    case UserIn::f_eerp_rq:
    case UserIn::f_nerp_rq: return SendReceipt();
    case UserIn::f_start_file_rq: return SendOffer();
    case UserIn::f_cd_rq:
        parts_.timer.Start();
        parts_.link.SendSimple(kCD);
        // The turn is given away. IDLELICD remembers that this side did it, so that a CD coming
        // straight back is refused.
        Enter(State::IDLELICD);
        return UserOut::f_busy;
    default: break;
    }
    return parts_.WithCommand(UserOut::f_ready, [this](const Received& command) { return parts_.Unexpected(command); });
}

UserOut FilePhase::AwaitRTR() {
    return parts_.WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() != kRTR)
            return parts_.Unexpected(command);
        Enter(State::IDLESP);
        return UserOut::f_ready;
    });
}

// The listener -----------------------------------------------------------------------------------------------------

UserOut FilePhase::IdleListener(bool afterOwnCD) {
    return parts_.WithCommand(afterOwnCD ? UserOut::f_ready : UserOut::f_busy, [&](const Received& command) -> UserOut {
        switch (command.Id()) {
        case kSFID: return file_.Offered(command);
        case kEERP:
        case kNERP: {
            // A NERP is taken from level 1.4 on; at a lower level it counts as unexpected.
            if (command.Id() == kNERP && !AtLeast14())
                break;
            const Receipt& receipt = receipt_.Take(command.Data(), Level(), security_);
            if (receipt.negative)
                parts_.ending.Note(receipt);
            // The RTR waits until the session has booked the receipt: the partner forgets it once it has the RTR.
            Enter(State::RTRDUE);
            return receipt.negative ? UserOut::f_nerp_ind : UserOut::f_eerp_ind;
        }
        case kCD:
            if (afterOwnCD)
                break;
            Enter(State::IDLESP);
            return UserOut::f_cd_ind;
        default: break;
        }
        return parts_.Unexpected(command);
    });
}

UserOut FilePhase::AnswerReceipt(UserIn request) {
    // The line is not read in this state, so nothing from the partner is handled before
    // f_receipt_rs.
    if (request != UserIn::f_receipt_rs)
        return UserOut::f_busy; // the partner waits for the RTR
    parts_.link.SendSimple(kRTR);
    Enter(State::IDLELI);
    // Reads the line in the same step, so a command that is already there need not wait for the
    // next one.
    return IdleListener(false);
}

UserOut FilePhase::AwaitCD(UserIn request) {
    // A request may come before the partner's CD. Take has stored its contents, so the state only
    // needs to remember which kind to send. A NERP request below level 1.4 is passed over and the
    // line is read instead.
    if (request == UserIn::f_eerp_rq) {
        Enter(State::ERSTWFCD);
        return UserOut::f_busy;
    }
    if (request == UserIn::f_nerp_rq && AtLeast14()) {
        Enter(State::NRSTWFCD);
        return UserOut::f_busy;
    }
    if (request == UserIn::f_start_file_rq) {
        Enter(State::SFSTWFCD);
        return UserOut::f_busy;
    }
    return parts_.WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() != kCD)
            return parts_.Unexpected(command);
        Enter(State::IDLESP);
        return UserOut::f_cd_ind;
    });
}

UserOut FilePhase::AwaitCDThen(State next) {
    return parts_.WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() != kCD)
            return parts_.Unexpected(command);
        // The CD is not reported with f_cd_ind here, since the request that needs the turn is
        // carried out in the same step.
        if (next == State::SFSTWFCD)
            return SendOffer();
        // The kind follows from the state entered in AwaitCD: NRSTWFCD stands for a NERP, ERSTWFCD
        // for an EERP.
        receipt_.MarkNegative(next == State::NRSTWFCD);
        return SendReceipt();
    });
}

} // namespace qx5::oftp
