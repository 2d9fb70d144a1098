/*
 * Carries one file through its stages, as sender (OPOP, OPO, OPOWFC, CLOP) or as receiver (OPIP,
 * OPI, OPINC, CLIP). SendOffer or Offered starts it, Step serves the present stage, and Done
 * records whose turn follows. Both directions count the agreed credit: a DATA block spends one,
 * and at zero the sender waits for the CDT that the receiver sends once the session grants it.
 * Offer, Answer, Close and Ended must store their values before the step that sends them.
 */
#include "oftp/protocol/file_transfer.h"

namespace qx5::oftp {

void FileTransfer::Offer(const FileOffer& offer) {
    offer_ = offer;
    // The end of the previous file must not be sent with this one.
    end_ = {};
}

void FileTransfer::Answer(const FileAnswer& answer) {
    // Replaces the offered position with the accepted one, which the SFPA then carries.
    offer_.restartPos = answer.restartPos;
    startFile_ = answer.accepted;
    answerRetry_ = answer.refusal.retry;
}

void FileTransfer::Hold(PooledBlock block, std::size_t size) {
    data_ = std::move(block);
    dataSize_ = size;
}

void FileTransfer::Ended(bool accepted, bool changeDirection) {
    transferSuccess_ = accepted;
    cdRequired_ = changeDirection;
}

FileAnswer FileTransfer::StartAnswer() const {
    return {startFile_, offer_.restartPos, startFile_ ? FileRefusal{} : parts_.ending.Refusal(answerRetry_)};
}

FileAnswer FileTransfer::EndAnswer() const {
    return {transferSuccess_, 0, transferSuccess_ ? FileRefusal{} : parts_.ending.Refusal()};
}

PooledBlock FileTransfer::TakeHeld() {
    // The size is lost here, so a caller that needs it reads dataSize_ first.
    dataSize_ = 0;
    return std::move(data_);
}

void FileTransfer::OpenWindow() {
    credit_ = parts_.agreed.credit;
    creditRequired_ = false;
}

bool FileTransfer::Spend() {
    // With a credit of 2 the first block leaves 1 and returns false, the second leaves 0 and
    // returns true.
    creditRequired_ = --credit_ <= 0;
    return creditRequired_;
}

UserOut FileTransfer::Step(UserIn request) {
    switch (stage_) {
    case Stage::OPOP: return AwaitFileAnswer();
    case Stage::OPO: return FileOpenOut(request);
    case Stage::OPOWFC: return AwaitCredit();
    case Stage::CLOP: return AwaitEndFileAnswer();
    case Stage::OPIP: return AnswerOffer(request);
    case Stage::OPI: return FileOpenIn();
    case Stage::OPINC: return GrantCredit(request);
    case Stage::CLIP: return AnswerEndFile(request);
    case Stage::None: break;
    }
    return UserOut::f_busy;
}

// Sending ----------------------------------------------------------------------------------------------------------

void FileTransfer::SendOffer() {
    parts_.timer.Start();
    parts_.link.Send([&](Room room) { return WriteSFID(room, Level(), offer_); });
    Enter(Stage::OPOP);
}

UserOut FileTransfer::AwaitFileAnswer() {
    return parts_.WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() == kSFPA) {
            const std::int64_t count = ReadSFPA(command.Data(), Level());
            // The partner may resume at the offered position or before it, never beyond.
            if (count > offer_.restartPos)
                return parts_.ending.Refuse(AbortReason::wrongRestart, EsidReason::ProtocolViolation, Level());
            // The partner's position replaces the offered one: offered 500 and answered 300 makes
            // StartAnswer report 300.
            offer_.restartPos = count;
            startFile_ = true;
            OpenWindow();
            Enter(Stage::OPO);
            return UserOut::f_start_file_cf;
        }
        if (command.Id() == kSFNA) {
            startFile_ = false;
            const FileRefusal refusal = ReadSFNA(command.Data(), Level());
            answerRetry_ = refusal.retry;
            // StartAnswer takes its reason from ending, so the refusal must be noted there before
            // the confirmation is built.
            parts_.ending.Note(refusal);
            Done(After::Speak);
            return UserOut::f_start_file_cf;
        }
        return parts_.Unexpected(command);
    });
}

UserOut FileTransfer::FileOpenOut(UserIn request) {
    // A data request without a held block falls through to reading the line.
    if (request == UserIn::f_data_rq && data_) {
        parts_.timer.Start();
        // Must be read before TakeHeld sets dataSize_ to 0; within the call below, the order in
        // which the arguments are evaluated would not be guaranteed.
        const std::size_t size = dataSize_;
        if (!parts_.link.SendData(TakeHeld(), size)) {
            creditRequired_ = false;
            return parts_.ending.Abort(AbortReason::netError, false);
        }
        // The block has gone out either way; f_busy instead of f_ready tells that no further block
        // can go before the CDT.
        if (Spend()) {
            Enter(Stage::OPOWFC);
            return UserOut::f_busy;
        }
        return UserOut::f_ready;
    }
    if (request == UserIn::f_close_file_rq) {
        parts_.timer.Start();
        parts_.link.Send([&](Room room) { return WriteEFID(room, Level(), end_); });
        credit_ = 0;
        Enter(Stage::CLOP);
        return UserOut::f_busy;
    }
    // No command is expected between blocks, but the line is still read so that the partner's ESID
    // or a disconnect is noticed.
    return parts_.WithCommand(UserOut::f_ready, [&](const Received& command) -> UserOut {
        return parts_.Unexpected(command, std::string("Received ") + command.Id() + " during sending of file");
    });
}

UserOut FileTransfer::AwaitCredit() {
    return parts_.WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        // Tested before the command's id, so even a CDT is refused while the line still has data
        // to send.
        if (!parts_.link.Line().IsSendingEmpty())
            return parts_.Unexpected(command, std::string("Received ") + command.Id() + " during sending of file");
        if (command.Id() != kCDT)
            return parts_.Unexpected(command, std::string("Received ") + command.Id() + " while waiting for credit");
        OpenWindow();
        Enter(Stage::OPO);
        return UserOut::f_ready;
    });
}

UserOut FileTransfer::AwaitEndFileAnswer() {
    return parts_.WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() == kEFPA) {
            cdRequired_ = ReadEFPA(command.Data());
            transferSuccess_ = true;
            // The partner asked for the turn: the CD goes out in this step, and After::Listen
            // makes this side the listener.
            if (cdRequired_)
                parts_.link.SendSimple(kCD);
            Done(cdRequired_ ? After::Listen : After::Speak);
            return UserOut::f_close_file_cf;
        }
        if (command.Id() == kEFNA) {
            transferSuccess_ = false;
            parts_.ending.Note(ReadEFNA(command.Data(), Level()));
            // A refused file leaves the turn with this side, which may offer the next one.
            Done(After::Speak);
            return UserOut::f_close_file_cf;
        }
        return parts_.Unexpected(command);
    });
}

// Receiving --------------------------------------------------------------------------------------------------------

UserOut FileTransfer::Offered(const Received& command) {
    // Both checks below come before Enter, so a refused offer opens no stage. The first refuses a
    // restart when none was agreed, the second refuses any file when the agreed mode is
    // kSenderOnly.
    offer_ = ReadSFID(command.Data(), Level());
    if (offer_.restartPos > 0 && !parts_.agreed.restart)
        return parts_.ending.Refuse(AbortReason::noRestartAvail, EsidReason::ProtocolViolation, Level());
    if (parts_.agreed.mode == kSenderOnly)
        return parts_.ending.Refuse(AbortReason::noSendingAllowed, EsidReason::ProtocolViolation, Level());
    parts_.ending.Record().description = offer_.description;
    OpenWindow();
    Enter(Stage::OPIP);
    return UserOut::f_start_file_ind;
}

UserOut FileTransfer::AnswerOffer(UserIn request) {
    if (request == UserIn::f_start_file_rs) {
        parts_.timer.Start();
        if (startFile_) {
            parts_.link.Send([&](Room room) { return WriteSFPA(room, Level(), offer_.restartPos); });
            credit_ = parts_.agreed.credit;
            Enter(Stage::OPI);
            return UserOut::f_busy;
        }
        const FileRefusal refusal = parts_.ending.Refusal(answerRetry_);
        parts_.link.Send([&](Room room) { return WriteSFNA(room, Level(), refusal); });
        Done(After::Listen);
        return UserOut::f_ready;
    }
    // The partner has to wait for the answer to its offer, so a command now ends the session;
    // reading also notices a disconnect meanwhile.
    return parts_.WithCommand(UserOut::f_ready, [this](const Received& command) { return parts_.Unexpected(command); });
}

UserOut FileTransfer::FileOpenIn() {
    return parts_.WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() == kEFID) {
            end_ = ReadEFID(command.Data(), Level());
            Enter(Stage::CLIP);
            return UserOut::f_close_file_ind;
        }
        if (command.Id() != kDATA)
            return parts_.Unexpected(command);
        // Release gives the block away, so the size is taken before it.
        const std::size_t size = command.Data().size();
        Hold(command.Release(), size);
        // The block that uses up the credit is still delivered; the next step then waits in OPINC
        // for f_set_credit_rq.
        if (Spend())
            Enter(Stage::OPINC);
        return UserOut::f_data_ind;
    });
}

UserOut FileTransfer::GrantCredit(UserIn request) {
    if (request == UserIn::f_set_credit_rq) {
        parts_.timer.Start();
        OpenWindow();
        parts_.link.SendSimple(kCDT);
        Enter(Stage::OPI);
        return UserOut::f_busy;
    }
    // The partner has no credit: whatever it sends now breaks the protocol.
    return parts_.WithCommand(UserOut::f_ready, [this](const Received& command) { return parts_.Unexpected(command); });
}

UserOut FileTransfer::AnswerEndFile(UserIn request) {
    if (request == UserIn::f_close_file_rs) {
        parts_.timer.Start();
        // A negative end does not look at cdRequired_: an EFNA cannot ask for the turn, and this
        // side stays the listener.
        if (!transferSuccess_) {
            const FileRefusal refusal = parts_.ending.Refusal();
            parts_.link.Send([&](Room room) { return WriteEFNA(room, Level(), refusal); });
            Done(After::Listen);
            return UserOut::f_ready;
        }
        parts_.link.Send([&](Room room) { return WriteEFPA(room, cdRequired_); });
        // Reset while it is tested, so that the wish does not outlive this file; the EFPA above
        // has already used it. If it was true, the partner's CD is awaited, which makes this side
        // the speaker.
        if (std::exchange(cdRequired_, false)) {
            Done(After::AwaitCD);
            return UserOut::f_busy;
        }
        Done(After::Listen);
        return UserOut::f_ready;
    }
    return parts_.WithCommand(UserOut::f_ready, [this](const Received& command) { return parts_.Unexpected(command); });
}

} // namespace qx5::oftp
