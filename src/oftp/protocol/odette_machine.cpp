#include "oftp/protocol/odette_machine.h"

#include "oftp/protocol/machine_limits.h"

#include <algorithm>

namespace qx5 {

using namespace oftp;
using namespace oftp::limits;

OdetteObj::OdetteObj(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps)
    : line_(line), ownId_(std::move(ownId)), capCompression_(caps.compression), capRestart_(caps.restart),
      capMode_(caps.mode), bufSize_(caps.bufSize), window_(caps.window), timer_(caps.timeOut), state_(State::IDLE) {}

std::unique_ptr<OdetteObj> OdetteObj::InitActive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps,
                                                 AnsiString ownPassword, const OwnTerms& terms, SsidCheck check) {
    std::unique_ptr<OdetteObj> machine(new OdetteObj(line, std::move(ownId), caps));
    machine->caller_ = true;
    machine->discTimer_ = line.GetL3Type() == TL3Type::l3tISDN ? 60 : 4;
    machine->ownPassword_ = std::move(ownPassword);
    machine->terms_ = terms;
    machine->check_ = std::move(check);
    machine->state_ = State::I_WF_NC;
    machine->timer_.Start();
    return machine;
}

std::unique_ptr<OdetteObj> OdetteObj::InitPassive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps) {
    std::unique_ptr<OdetteObj> machine(new OdetteObj(line, std::move(ownId), caps));
    machine->state_ = State::IDLE;
    machine->timer_.Start();
    return machine;
}

OdetteObj::IdParts OdetteObj::EvaluateId(AnsiView id) {
    auto part = [id](std::size_t from, std::size_t count) {
        if (id.size() <= from)
            return AnsiString();
        AnsiString text(id.substr(from, count));
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    };
    return {part(1, 4), part(5, 14), part(19, AnsiView::npos)};
}

OdetteObj::UserOut OdetteObj::Run(UserIn in) {
    try {
        const UserOut out = Step(in);
        // An ESID that found no block keeps the reason it was to carry; anything else unsent, a receipt too, ends
        // the session as a failure of the line.
        const bool endingForItsOwnReason = out == UserOut::f_abort_ind && end_.reason != AbortReason::noAbort;
        if (!std::exchange(unsent_, false) || endingForItsOwnReason)
            return out;
        return EndForWantOfBlocks();
    } catch (const EOftpCommandError& error) {
        // A command that does not fit its layout: nothing of it is used (RFC 5024, 5.3.11, reason 06).
        end_.description.clear();
        end_.errorText = error.what();
        SendESID(agreed_.level, Code(EsidReason::InvalidData), "");
        end_.reason = AbortReason::wrongDataBlock;
        end_.reasonCode = Code(EsidReason::InvalidData);
        timer_.Start(discTimer_);
        Enter(State::WF_NDISC);
        return UserOut::f_abort_ind;
    }
}

OdetteObj::UserOut OdetteObj::Step(UserIn request) {
    switch (state_) {
    case State::WF_NDISC: return AwaitDisconnect();
    case State::I_WF_ND: return AwaitDisconnectOfCall();
    default: break;
    }
    if (auto out = UserAbortOrTimeout(request))
        return *out;
    switch (state_) {
    case State::IDLE:
    case State::A_NC_ONLY:
    case State::A_WF_CONRS:
    case State::I_WF_NC:
    case State::I_WF_RM:
    case State::I_WF_SSID: return StartStep(request);
    default: return FileStep(request);
    }
}

OdetteObj::UserOut OdetteObj::StartStep(UserIn request) {
    switch (state_) {
    case State::IDLE: return Idle();
    case State::A_NC_ONLY: return AwaitInitiatorSSID();
    case State::A_WF_CONRS: return AnswerSSID(request);
    case State::I_WF_NC: return Dial();
    case State::I_WF_RM: return AwaitReadyMessage();
    default: return AwaitResponderSSID();
    }
}

OdetteObj::UserOut OdetteObj::FileStep(UserIn request) {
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
    case State::WF_AUCH: return AwaitChallenge();
    case State::WF_SECD: return AwaitSecd();
    case State::WF_AURP: return AwaitResponse();
    default: return UserOut::f_busy;
    }
}

std::optional<OdetteObj::UserOut> OdetteObj::UserAbortOrTimeout(UserIn request) {
    if (timer_.TimedOut() >= 1) {
        const bool attempt = !started_;
        return AbortConnPassive(AbortReason::timeout, attempt);
    }
    if (request == UserIn::f_release_rq) {
        timer_.Start(discTimer_);
        SendESID(agreed_.level, end_.reasonCode, end_.description);
        Enter(State::WF_NDISC);
        return UserOut::f_busy;
    }
    return std::nullopt;
}

OdetteObj::Arrival OdetteObj::ReadCommand() {
    const L3Output result = line_.WorkLoop();
    if (result == L3Output::n_disconnect_ind) {
        if (end_.reason == AbortReason::noAbort)
            end_.reason = AbortReason::disconnectedData;
        Enter(State::WF_NDISC);
        return {.instead = UserOut::f_abort_ind};
    }
    if (LineFailed())
        return {.instead = AbortConnPassive(AbortReason::netError, false)};
    if (result == L3Output::busy)
        return {.instead = UserOut::f_busy};
    if (result != L3Output::n_data_ind)
        return {};
    PooledBlock block = line_.GetData();
    if (!block)
        return {};
    timer_.Start();
    Received command(std::move(block));
    if (command.Data().empty())
        throw EOftpCommandError("An empty command arrived.");
    return {.command = std::move(command)};
}

OdetteObj::UserOut OdetteObj::AbortConnPassive(AbortReason why, bool connectionAttempt) {
    end_.reason = why;
    line_.DisconnectCall();
    timer_.Start(discTimer_ / 2);
    Enter(connectionAttempt ? State::I_WF_ND : State::WF_NDISC);
    return UserOut::f_abort_ind;
}

OdetteObj::UserOut OdetteObj::EndForWantOfBlocks() {
    line_.RanOutOfBlocks();
    return AbortConnPassive(AbortReason::netError, !started_);
}

OdetteObj::UserOut OdetteObj::EndSessionError(const Received& command, std::string text) {
    if (command.Id() == kESID) {
        const EndSession end = ReadESID(command.Data(), agreed_.level);
        end_.reasonCode = TwoDigitReason(end.reasonCode);
        end_.description = end.text;
        line_.DisconnectCall();
        timer_.Start(discTimer_ / 2);
        end_.reason = AbortReason::releaseInd;
        Enter(State::WF_NDISC);
        return UserOut::f_abort_ind;
    }
    return Refuse(AbortReason::wrongDataBlock, EsidReason::ProtocolViolation, std::move(text));
}

OdetteObj::UserOut OdetteObj::Refuse(AbortReason why, EsidReason esidReason, std::string text) {
    end_.description = std::move(text);
    SendESID(agreed_.level, Code(esidReason), end_.description);
    end_.reason = why;
    end_.reasonCode = Code(esidReason);
    timer_.Start(discTimer_);
    Enter(State::WF_NDISC);
    return UserOut::f_abort_ind;
}

bool OdetteObj::Send(const std::function<std::size_t(Room)>& build) {
    PooledBlock block = line_.GetMem();
    if (!block) {
        unsent_ = true;
        return false;
    }
    const std::size_t length = build(block->Room());
    block->dataLength = static_cast<std::int32_t>(length);
    line_.SendDataBlock(std::move(block), static_cast<std::uint16_t>(length));
    return true;
}

void OdetteObj::SendESID(char level, int code, std::string_view text) {
    const EndSession end{code, std::string(text)};
    Send([&](Room room) { return WriteESID(room, level, end); });
}

void OdetteObj::SendSimple(char identifier) {
    Send([identifier](Room room) { return WriteSimple(room, identifier); });
}

bool OdetteObj::SendReceipt() {
    timer_.Start();
    signingFailed_ = false;
    Receipt out = receipt_;
    out.dest = Cut(out.dest, 25);
    out.signature.clear();
    if (agreed_.level >= kLevel20 && signReceipt_) {
        // Signing needs the certificates of OFTP 2 security; without a signature the receipt goes unsigned and the
        // session reports why.
        if (terms_.security) {
            if (auto signature = terms_.security->SignReceipt(out))
                out.signature = *signature;
        }
        // A signature that does not fit into the command counts as a failed signing (RFC 5024, 5.3.13).
        constexpr std::size_t kFixedPart = 160 + kMaxTextLength;
        if (out.fileHash.size() + out.signature.size() + kFixedPart > DataBlock::kCapacity - 16)
            out.signature.clear();
        signingFailed_ = out.signature.empty();
    }
    receipt_.signature = out.signature;
    if (!receipt_.negative || AtLeast14())
        return Send([&](Room room) { return WriteReceipt(room, agreed_.level, out); });
    return false;
}

// Speaker --------------------------------------------------------------------------------------------------------

OdetteObj::UserOut OdetteObj::IdleSpeaker(UserIn request) {
    switch (request) {
    case UserIn::f_eerp_rq:
    case UserIn::f_nerp_rq:
        receipt_.negative = request == UserIn::f_nerp_rq;
        if (SendReceipt()) {
            Enter(State::WFRTR);
            return UserOut::f_receipt_sent;
        }
        Enter(State::WF_NDISC);
        return UserOut::f_abort_ind;
    case UserIn::f_start_file_rq:
        timer_.Start();
        Send([&](Room room) { return WriteSFID(room, agreed_.level, offer_); });
        Enter(State::OPOP);
        return UserOut::f_busy;
    case UserIn::f_cd_rq:
        timer_.Start();
        SendSimple(kCD);
        Enter(State::IDLELICD);
        return UserOut::f_busy;
    default: break;
    }
    return WithCommand(UserOut::f_ready, [this](Received& command) { return EndSessionError(command); });
}

OdetteObj::UserOut OdetteObj::AwaitRTR() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() != kRTR)
            return EndSessionError(command);
        Enter(State::IDLESP);
        return UserOut::f_ready;
    });
}

OdetteObj::UserOut OdetteObj::AwaitFileAnswer() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() == kSFPA) {
            const std::int64_t count = ReadSFPA(command.Data(), agreed_.level);
            if (count > offer_.restartPos)
                return Refuse(AbortReason::wrongRestart, EsidReason::ProtocolViolation);
            offer_.restartPos = count;
            startFile_ = true;
            creditRequired_ = false;
            credit_ = agreed_.credit;
            Enter(State::OPO);
            return UserOut::f_start_file_cf;
        }
        if (command.Id() == kSFNA) {
            startFile_ = false;
            const FileRefusal refusal = ReadSFNA(command.Data(), agreed_.level);
            end_.reasonCode = refusal.reasonCode;
            answerRetry_ = refusal.retry;
            end_.description = refusal.description;
            Enter(State::IDLESP);
            return UserOut::f_start_file_cf;
        }
        return EndSessionError(command);
    });
}

OdetteObj::UserOut OdetteObj::FileOpenOut(UserIn request) {
    if (request == UserIn::f_data_rq && currData_) {
        timer_.Start();
        line_.SendDataBlock(std::move(currData_), static_cast<std::uint16_t>(currDataSize_));
        if (LineFailed()) {
            creditRequired_ = false;
            return AbortConnPassive(AbortReason::netError, false);
        }
        if (--credit_ <= 0) {
            creditRequired_ = true;
            Enter(State::OPOWFC);
            return UserOut::f_busy;
        }
        return UserOut::f_ready;
    }
    if (request == UserIn::f_close_file_rq) {
        timer_.Start();
        Send([&](Room room) { return WriteEFID(room, agreed_.level, fileEnd_); });
        credit_ = 0;
        Enter(State::CLOP);
        return UserOut::f_busy;
    }
    return WithCommand(UserOut::f_ready, [&](Received& command) -> UserOut {
        return EndSessionError(command, std::string("Received ") + command.Id() + " during sending of file");
    });
}

OdetteObj::UserOut OdetteObj::AwaitCredit() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (!line_.IsSendingEmpty())
            return EndSessionError(command, std::string("Received ") + command.Id() + " during sending of file");
        if (command.Id() != kCDT)
            return EndSessionError(command, std::string("Received ") + command.Id() + " while waiting for credit");
        credit_ = agreed_.credit;
        creditRequired_ = false;
        Enter(State::OPO);
        return UserOut::f_ready;
    });
}

OdetteObj::UserOut OdetteObj::AwaitEndFileAnswer() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() == kEFPA) {
            cdRequired_ = ReadEFPA(command.Data());
            transferSuccess_ = true;
            if (cdRequired_) {
                SendSimple(kCD);
                Enter(State::IDLELI);
            } else {
                Enter(State::IDLESP);
            }
            return UserOut::f_close_file_cf;
        }
        if (command.Id() == kEFNA) {
            transferSuccess_ = false;
            const FileRefusal refusal = ReadEFNA(command.Data(), agreed_.level);
            end_.reasonCode = refusal.reasonCode;
            end_.description = refusal.description;
            Enter(State::IDLESP);
            return UserOut::f_close_file_cf;
        }
        return EndSessionError(command);
    });
}

// Listener -------------------------------------------------------------------------------------------------------

OdetteObj::UserOut OdetteObj::IdleListener(bool afterOwnCD) {
    return WithCommand(afterOwnCD ? UserOut::f_ready : UserOut::f_busy, [&](Received& command) -> UserOut {
        switch (command.Id()) {
        case kSFID: return OfferReceived(command);
        case kEERP:
        case kNERP:
            if (command.Id() == kNERP && !AtLeast14())
                break;
            receipt_ = ReadReceipt(command.Data(), agreed_.level);
            if (receipt_.negative) {
                end_.reasonCode = receipt_.reasonCode;
                end_.description = receipt_.description;
            }
            if (terms_.security && !receipt_.signature.empty())
                terms_.security->VerifyReceipt(receipt_);
            SendSimple(kRTR);
            if (afterOwnCD)
                Enter(State::IDLELI);
            return receipt_.negative ? UserOut::f_nerp_ind : UserOut::f_eerp_ind;
        case kCD:
            if (afterOwnCD)
                break;
            Enter(State::IDLESP);
            return UserOut::f_cd_ind;
        default: break;
        }
        return EndSessionError(command);
    });
}

OdetteObj::UserOut OdetteObj::OfferReceived(const Received& command) {
    offer_ = ReadSFID(command.Data(), agreed_.level);
    if (offer_.restartPos > 0 && !agreed_.restart)
        return Refuse(AbortReason::noRestartAvail, EsidReason::ProtocolViolation);
    if (agreed_.mode == 'S')
        return Refuse(AbortReason::noSendingAllowed, EsidReason::ProtocolViolation);
    end_.description = offer_.description;
    credit_ = agreed_.credit;
    creditRequired_ = false;
    Enter(State::OPIP);
    return UserOut::f_start_file_ind;
}

OdetteObj::UserOut OdetteObj::AnswerOffer(UserIn request) {
    if (request == UserIn::f_start_file_rs) {
        timer_.Start();
        if (startFile_) {
            Send([&](Room room) { return WriteSFPA(room, agreed_.level, offer_.restartPos); });
            credit_ = agreed_.credit;
            Enter(State::OPI);
            return UserOut::f_busy;
        }
        const FileRefusal refusal{end_.reasonCode, answerRetry_, end_.description};
        Send([&](Room room) { return WriteSFNA(room, agreed_.level, refusal); });
        Enter(State::IDLELI);
        return UserOut::f_ready;
    }
    return WithCommand(UserOut::f_ready, [this](Received& command) { return EndSessionError(command); });
}

OdetteObj::UserOut OdetteObj::FileOpenIn() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() == kEFID) {
            fileEnd_ = ReadEFID(command.Data(), agreed_.level);
            Enter(State::CLIP);
            return UserOut::f_close_file_ind;
        }
        if (command.Id() != kDATA)
            return EndSessionError(command);
        currDataSize_ = command.Data().size();
        currData_ = command.Release();
        creditRequired_ = --credit_ <= 0;
        if (creditRequired_)
            Enter(State::OPINC);
        return UserOut::f_data_ind;
    });
}

OdetteObj::UserOut OdetteObj::GrantCredit(UserIn request) {
    if (request == UserIn::f_set_credit_rq) {
        timer_.Start();
        credit_ = agreed_.credit;
        creditRequired_ = false;
        SendSimple(kCDT);
        Enter(State::OPI);
        return UserOut::f_busy;
    }
    // The partner has no credit: whatever it sends now breaks the protocol.
    return WithCommand(UserOut::f_ready, [this](Received& command) { return EndSessionError(command); });
}

OdetteObj::UserOut OdetteObj::AnswerEndFile(UserIn request) {
    if (request == UserIn::f_close_file_rs) {
        timer_.Start();
        if (!transferSuccess_) {
            const FileRefusal refusal{end_.reasonCode, false, end_.description};
            Send([&](Room room) { return WriteEFNA(room, agreed_.level, refusal); });
            Enter(State::IDLELI);
            return UserOut::f_ready;
        }
        Send([&](Room room) { return WriteEFPA(room, cdRequired_); });
        if (cdRequired_) {
            cdRequired_ = false;
            Enter(State::WFCD);
            return UserOut::f_busy;
        }
        Enter(State::IDLELI);
        return UserOut::f_ready;
    }
    return WithCommand(UserOut::f_ready, [this](Received& command) { return EndSessionError(command); });
}

OdetteObj::UserOut OdetteObj::AwaitCD(UserIn request) {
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
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() != kCD)
            return EndSessionError(command);
        Enter(State::IDLESP);
        return UserOut::f_cd_ind;
    });
}

OdetteObj::UserOut OdetteObj::AwaitCDThen(State next) {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() != kCD)
            return EndSessionError(command);
        if (next == State::SFSTWFCD) {
            timer_.Start();
            Send([&](Room room) { return WriteSFID(room, agreed_.level, offer_); });
            Enter(State::OPOP);
            return UserOut::f_busy;
        }
        receipt_.negative = next == State::NRSTWFCD;
        if (SendReceipt()) {
            Enter(State::WFRTR);
            return UserOut::f_receipt_sent;
        }
        Enter(State::WF_NDISC);
        return UserOut::f_abort_ind;
    });
}

} // namespace qx5
