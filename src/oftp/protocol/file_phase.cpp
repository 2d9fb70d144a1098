#include "oftp/protocol/file_phase.h"

namespace qx5::oftp {

void FilePhase::Begin(bool speaker, IOftpSecurity* security) {
    security_ = security;
    file_.Offered({});
    receipt_.Forget();
    Enter(speaker ? State::IDLESP : State::IDLELI);
}

// What the requests carry ----------------------------------------------------------------------------------------

UserIn FilePhase::Take(const StartFileRequest& request) {
    file_.Offer(request.offer);
    return UserIn::f_start_file_rq;
}

UserIn FilePhase::Take(const StartFileResponse& response) {
    Note(response.answer.refusal);
    file_.Answer(response.answer);
    return UserIn::f_start_file_rs;
}

UserIn FilePhase::Take(DataRequest& request) {
    file_.Hold(std::move(request.block), request.size);
    return UserIn::f_data_rq;
}

UserIn FilePhase::Take(const CloseFileRequest& request) {
    file_.Close(request.end);
    return UserIn::f_close_file_rq;
}

UserIn FilePhase::Take(const CloseFileResponse& response) {
    Note(response.answer.refusal);
    file_.Ended(response.answer.accepted, response.changeDirection);
    return UserIn::f_close_file_rs;
}

UserIn FilePhase::Take(const ReceiptRequest& request) {
    receipt_.Request(request);
    if (request.receipt.negative) {
        Record().reasonCode = request.receipt.reasonCode;
        Record().description = request.receipt.description;
    }
    return request.receipt.negative ? UserIn::f_nerp_rq : UserIn::f_eerp_rq;
}

void FilePhase::Note(const FileRefusal& refusal) {
    Record().reasonCode = refusal.reasonCode;
    Record().description = refusal.description;
}

FileRefusal FilePhase::Refusal(bool retry) const {
    const SessionEnd& end = parts_.ending.Record();
    return {end.reasonCode, retry, end.description};
}

std::optional<Indication> FilePhase::Tell(UserOut out) {
    switch (out) {
    case UserOut::f_start_file_ind: return StartFileIndication{file_.TheOffer()};
    case UserOut::f_start_file_cf: return StartFileConfirm{file_.StartAnswer(Refusal(file_.AnswerRetry()))};
    case UserOut::f_data_ind: {
        const bool creditRequired = file_.CreditRequired();
        return DataIndication{file_.TakeHeld(), creditRequired};
    }
    case UserOut::f_close_file_ind: return CloseFileIndication{file_.TheEnd()};
    case UserOut::f_close_file_cf: return CloseFileConfirm{file_.EndAnswer(Refusal()), file_.ChangeDirection()};
    case UserOut::f_eerp_ind:
    case UserOut::f_nerp_ind: return ReceiptIndication{receipt_.Current()};
    case UserOut::f_receipt_sent: return ReceiptSent{receipt_.TakeSigningFailed()};
    default: return std::nullopt;
    }
}

UserOut FilePhase::Step(UserIn request) {
    switch (state_) {
    case State::IDLESP: return IdleSpeaker(request);
    case State::WFRTR: return AwaitRTR();
    case State::OPOP: return AwaitFileAnswer();
    case State::OPO: return FileOpenOut(request);
    case State::OPOWFC: return AwaitCredit();
    case State::CLOP: return AwaitEndFileAnswer();
    case State::IDLELI: return IdleListener(false);
    case State::IDLELICD: return IdleListener(true);
    case State::OPIP: return AnswerOffer(request);
    case State::OPI: return FileOpenIn();
    case State::OPINC: return GrantCredit(request);
    case State::CLIP: return AnswerEndFile(request);
    case State::WFCD: return AwaitCD(request);
    case State::ERSTWFCD:
    case State::SFSTWFCD:
    case State::NRSTWFCD: return AwaitCDThen(state_);
    }
    return UserOut::f_busy;
}

// Speaker ----------------------------------------------------------------------------------------------------------

UserOut FilePhase::SendReceipt() {
    parts_.timer.Start();
    const std::optional<Receipt> out = receipt_.Outgoing(Level(), security_);
    if (out && parts_.link.Send([&](Room room) { return WriteReceipt(room, Level(), *out); })) {
        Enter(State::WFRTR);
        return UserOut::f_receipt_sent;
    }
    parts_.ending.WaitFor(EndOfSession::Wait::Disconnect);
    return UserOut::f_abort_ind;
}

void FilePhase::SendOffer() {
    parts_.timer.Start();
    parts_.link.Send([&](Room room) { return WriteSFID(room, Level(), file_.TheOffer()); });
    Enter(State::OPOP);
}

UserOut FilePhase::IdleSpeaker(UserIn request) {
    switch (request) {
    case UserIn::f_eerp_rq:
    case UserIn::f_nerp_rq: return SendReceipt();
    case UserIn::f_start_file_rq: SendOffer(); return UserOut::f_busy;
    case UserIn::f_cd_rq:
        parts_.timer.Start();
        parts_.link.SendSimple(kCD);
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

UserOut FilePhase::AwaitFileAnswer() {
    return parts_.WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() == kSFPA) {
            if (!file_.Accepted(ReadSFPA(command.Data(), Level())))
                return parts_.ending.Refuse(AbortReason::wrongRestart, EsidReason::ProtocolViolation, Level());
            file_.OpenWindow(parts_.agreed.credit);
            Enter(State::OPO);
            return UserOut::f_start_file_cf;
        }
        if (command.Id() == kSFNA) {
            const FileRefusal refusal = ReadSFNA(command.Data(), Level());
            file_.Refused(refusal.retry);
            Note(refusal);
            Enter(State::IDLESP);
            return UserOut::f_start_file_cf;
        }
        return parts_.Unexpected(command);
    });
}

UserOut FilePhase::FileOpenOut(UserIn request) {
    if (request == UserIn::f_data_rq && file_.Holding()) {
        parts_.timer.Start();
        const std::size_t size = file_.HeldSize();
        if (!parts_.link.SendData(file_.TakeHeld(), size)) {
            file_.ForgetCredit();
            return parts_.ending.Abort(AbortReason::netError, false);
        }
        if (file_.Spend()) {
            Enter(State::OPOWFC);
            return UserOut::f_busy;
        }
        return UserOut::f_ready;
    }
    if (request == UserIn::f_close_file_rq) {
        parts_.timer.Start();
        parts_.link.Send([&](Room room) { return WriteEFID(room, Level(), file_.TheEnd()); });
        file_.CloseWindow();
        Enter(State::CLOP);
        return UserOut::f_busy;
    }
    return parts_.WithCommand(UserOut::f_ready, [&](const Received& command) -> UserOut {
        return parts_.Unexpected(command, std::string("Received ") + command.Id() + " during sending of file");
    });
}

UserOut FilePhase::AwaitCredit() {
    return parts_.WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (!parts_.link.Line().IsSendingEmpty())
            return parts_.Unexpected(command, std::string("Received ") + command.Id() + " during sending of file");
        if (command.Id() != kCDT)
            return parts_.Unexpected(command, std::string("Received ") + command.Id() + " while waiting for credit");
        file_.OpenWindow(parts_.agreed.credit);
        Enter(State::OPO);
        return UserOut::f_ready;
    });
}

UserOut FilePhase::AwaitEndFileAnswer() {
    return parts_.WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() == kEFPA) {
            const bool changeDirection = ReadEFPA(command.Data());
            file_.Ended(true, changeDirection);
            if (changeDirection) {
                parts_.link.SendSimple(kCD);
                Enter(State::IDLELI);
            } else {
                Enter(State::IDLESP);
            }
            return UserOut::f_close_file_cf;
        }
        if (command.Id() == kEFNA) {
            file_.Ended(false, file_.ChangeDirection());
            Note(ReadEFNA(command.Data(), Level()));
            Enter(State::IDLESP);
            return UserOut::f_close_file_cf;
        }
        return parts_.Unexpected(command);
    });
}

// Listener ---------------------------------------------------------------------------------------------------------

UserOut FilePhase::IdleListener(bool afterOwnCD) {
    return parts_.WithCommand(afterOwnCD ? UserOut::f_ready : UserOut::f_busy, [&](const Received& command) -> UserOut {
        switch (command.Id()) {
        case kSFID: return OfferReceived(command);
        case kEERP:
        case kNERP: {
            if (command.Id() == kNERP && !AtLeast14())
                break;
            const Receipt& receipt = receipt_.Take(command.Data(), Level(), security_);
            if (receipt.negative) {
                Record().reasonCode = receipt.reasonCode;
                Record().description = receipt.description;
            }
            parts_.link.SendSimple(kRTR);
            if (afterOwnCD)
                Enter(State::IDLELI);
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

UserOut FilePhase::OfferReceived(const Received& command) {
    file_.Offered(ReadSFID(command.Data(), Level()));
    if (file_.TheOffer().restartPos > 0 && !parts_.agreed.restart)
        return parts_.ending.Refuse(AbortReason::noRestartAvail, EsidReason::ProtocolViolation, Level());
    if (parts_.agreed.mode == 'S')
        return parts_.ending.Refuse(AbortReason::noSendingAllowed, EsidReason::ProtocolViolation, Level());
    Record().description = file_.TheOffer().description;
    file_.OpenWindow(parts_.agreed.credit);
    Enter(State::OPIP);
    return UserOut::f_start_file_ind;
}

UserOut FilePhase::AnswerOffer(UserIn request) {
    if (request == UserIn::f_start_file_rs) {
        parts_.timer.Start();
        if (file_.StartAccepted()) {
            parts_.link.Send([&](Room room) { return WriteSFPA(room, Level(), file_.TheOffer().restartPos); });
            file_.OpenWindow(parts_.agreed.credit);
            Enter(State::OPI);
            return UserOut::f_busy;
        }
        const FileRefusal refusal = Refusal(file_.AnswerRetry());
        parts_.link.Send([&](Room room) { return WriteSFNA(room, Level(), refusal); });
        Enter(State::IDLELI);
        return UserOut::f_ready;
    }
    return parts_.WithCommand(UserOut::f_ready, [this](const Received& command) { return parts_.Unexpected(command); });
}

UserOut FilePhase::FileOpenIn() {
    return parts_.WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() == kEFID) {
            file_.Close(ReadEFID(command.Data(), Level()));
            Enter(State::CLIP);
            return UserOut::f_close_file_ind;
        }
        if (command.Id() != kDATA)
            return parts_.Unexpected(command);
        const std::size_t size = command.Data().size();
        file_.Hold(command.Release(), size);
        if (file_.Spend())
            Enter(State::OPINC);
        return UserOut::f_data_ind;
    });
}

UserOut FilePhase::GrantCredit(UserIn request) {
    if (request == UserIn::f_set_credit_rq) {
        parts_.timer.Start();
        file_.OpenWindow(parts_.agreed.credit);
        parts_.link.SendSimple(kCDT);
        Enter(State::OPI);
        return UserOut::f_busy;
    }
    // The partner has no credit: whatever it sends now breaks the protocol.
    return parts_.WithCommand(UserOut::f_ready, [this](const Received& command) { return parts_.Unexpected(command); });
}

UserOut FilePhase::AnswerEndFile(UserIn request) {
    if (request == UserIn::f_close_file_rs) {
        parts_.timer.Start();
        if (!file_.Succeeded()) {
            const FileRefusal refusal = Refusal();
            parts_.link.Send([&](Room room) { return WriteEFNA(room, Level(), refusal); });
            Enter(State::IDLELI);
            return UserOut::f_ready;
        }
        const bool changeDirection = file_.ChangeDirection();
        parts_.link.Send([&](Room room) { return WriteEFPA(room, changeDirection); });
        if (file_.TakeChangeDirection()) {
            Enter(State::WFCD);
            return UserOut::f_busy;
        }
        Enter(State::IDLELI);
        return UserOut::f_ready;
    }
    return parts_.WithCommand(UserOut::f_ready, [this](const Received& command) { return parts_.Unexpected(command); });
}

UserOut FilePhase::AwaitCD(UserIn request) {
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
        if (next == State::SFSTWFCD) {
            SendOffer();
            return UserOut::f_busy;
        }
        receipt_.MarkNegative(next == State::NRSTWFCD);
        return SendReceipt();
    });
}

} // namespace qx5::oftp
