#include "oftp/protocol/odette_machine.h"

#include "oftp/protocol/command_codec.h"

#include <algorithm>

namespace qx5 {

using namespace oftp;
using Heard = MachineLink::Heard;

OdetteObj::OdetteObj(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps, bool caller)
    : link_(line), start_(std::move(ownId), caps), timer_(caps.timeOut), state_(caller ? State::I_WF_NC : State::IDLE),
      caller_(caller) {}

std::unique_ptr<OdetteObj> OdetteObj::InitActive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps,
                                                 AnsiString ownPassword, const OwnTerms& terms, SsidCheck check) {
    std::unique_ptr<OdetteObj> machine(new OdetteObj(line, std::move(ownId), caps, true));
    machine->discTimer_ = line.GetL3Type() == TL3Type::l3tISDN ? 60 : 4;
    machine->start_.Demand(std::move(ownPassword), terms, std::move(check));
    machine->timer_.Start();
    return machine;
}

std::unique_ptr<OdetteObj> OdetteObj::InitPassive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps) {
    std::unique_ptr<OdetteObj> machine(new OdetteObj(line, std::move(ownId), caps, false));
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

// The contract -----------------------------------------------------------------------------------------------------

Indication OdetteObj::Handle(Request request) {
    Indication told = Tell(Run(Take(request)));
    // A block to send that no state took goes back to the pool.
    file_.Drop();
    return told;
}

OdetteObj::UserIn OdetteObj::Take(Request& request) {
    struct Taker {
        OdetteObj& m;
        UserIn operator()(const Poll&) const { return UserIn::f_none; }
        UserIn operator()(const ConnectResponse& rs) const {
            m.start_.Answer(rs);
            return UserIn::f_connect_rs;
        }
        UserIn operator()(const ReleaseRequest& rq) const {
            m.end_.reasonCode = rq.reasonCode;
            m.end_.description = rq.description;
            if (rq.reason)
                m.end_.reason = *rq.reason;
            return UserIn::f_release_rq;
        }
        UserIn operator()(const StartFileRequest& rq) const {
            m.file_.Offer(rq.offer);
            return UserIn::f_start_file_rq;
        }
        UserIn operator()(const StartFileResponse& rs) const {
            m.Answered(rs.answer);
            m.file_.Answer(rs.answer);
            return UserIn::f_start_file_rs;
        }
        UserIn operator()(const CreditRequest&) const { return UserIn::f_set_credit_rq; }
        UserIn operator()(DataRequest& rq) const {
            m.file_.Hold(std::move(rq.block), rq.size);
            return UserIn::f_data_rq;
        }
        UserIn operator()(const CloseFileRequest& rq) const {
            m.file_.Close(rq.end);
            return UserIn::f_close_file_rq;
        }
        UserIn operator()(const CloseFileResponse& rs) const {
            m.Answered(rs.answer);
            m.file_.Ended(rs.answer.accepted, rs.changeDirection);
            return UserIn::f_close_file_rs;
        }
        UserIn operator()(const ChangeDirectionRequest&) const { return UserIn::f_cd_rq; }
        UserIn operator()(const ReceiptRequest& rq) const {
            m.receipt_.Request(rq);
            if (rq.receipt.negative) {
                m.end_.reasonCode = rq.receipt.reasonCode;
                m.end_.description = rq.receipt.description;
            }
            return rq.receipt.negative ? UserIn::f_nerp_rq : UserIn::f_eerp_rq;
        }
    };
    return std::visit(Taker{*this}, request);
}

void OdetteObj::Answered(const FileAnswer& answer) {
    end_.reasonCode = answer.refusal.reasonCode;
    end_.description = answer.refusal.description;
}

Indication OdetteObj::Tell(UserOut out) {
    switch (out) {
    case UserOut::f_connect_ind: return ConnectIndication{start_.Proposal()};
    case UserOut::f_connect_cf: return ConnectConfirm{};
    case UserOut::f_abort_ind: return AbortIndication{end_};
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
    case UserOut::f_cd_ind: return ChangeDirectionIndication{};
    case UserOut::f_ready: return Ready{};
    case UserOut::f_receipt_sent: return ReceiptSent{receipt_.TakeSigningFailed()};
    default: return Busy{};
    }
}

// The step ---------------------------------------------------------------------------------------------------------

OdetteObj::UserOut OdetteObj::Run(UserIn in) {
    try {
        const UserOut out = Step(in);
        // An ESID that found no block keeps the reason it was to carry; anything else unsent, a receipt too, ends
        // the session as a failure of the line.
        const bool endingForItsOwnReason = out == UserOut::f_abort_ind && end_.reason != AbortReason::noAbort;
        if (!link_.TakeUnsent() || endingForItsOwnReason)
            return out;
        return EndForWantOfBlocks();
    } catch (const EOftpCommandError& error) {
        // A command that does not fit its layout: nothing of it is used (RFC 5024, 5.3.11, reason 06).
        end_.description.clear();
        end_.errorText = error.what();
        link_.SendESID(agreed_.level, Code(EsidReason::InvalidData), "");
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
    case State::I_WF_SSID:
    case State::AUTHENTICATING: return StartStep(request);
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
    case State::I_WF_SSID: return AwaitResponderSSID();
    default: return Authenticate();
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
        link_.SendESID(agreed_.level, end_.reasonCode, end_.description);
        Enter(State::WF_NDISC);
        return UserOut::f_busy;
    }
    return std::nullopt;
}

OdetteObj::UserOut OdetteObj::Unheard(Heard heard, UserOut idle) {
    switch (heard) {
    case Heard::Disconnected:
        if (end_.reason == AbortReason::noAbort)
            end_.reason = AbortReason::disconnectedData;
        Enter(State::WF_NDISC);
        return UserOut::f_abort_ind;
    case Heard::Failed: return AbortConnPassive(AbortReason::netError, false);
    case Heard::Busy: return UserOut::f_busy;
    default: return idle;
    }
}

// Ending -----------------------------------------------------------------------------------------------------------

OdetteObj::UserOut OdetteObj::AbortConnPassive(AbortReason why, bool connectionAttempt) {
    end_.reason = why;
    link_.Line().DisconnectCall();
    timer_.Start(discTimer_ / 2);
    Enter(connectionAttempt ? State::I_WF_ND : State::WF_NDISC);
    return UserOut::f_abort_ind;
}

OdetteObj::UserOut OdetteObj::EndForWantOfBlocks() {
    link_.FailForWantOfBlocks();
    return AbortConnPassive(AbortReason::netError, !started_);
}

OdetteObj::UserOut OdetteObj::EndSessionError(const Received& command, std::string text) {
    if (command.Id() == kESID) {
        const EndSession end = ReadESID(command.Data(), agreed_.level);
        end_.reasonCode = TwoDigitReason(end.reasonCode);
        end_.description = end.text;
        link_.Line().DisconnectCall();
        timer_.Start(discTimer_ / 2);
        end_.reason = AbortReason::releaseInd;
        Enter(State::WF_NDISC);
        return UserOut::f_abort_ind;
    }
    return Refuse(AbortReason::wrongDataBlock, EsidReason::ProtocolViolation, std::move(text));
}

OdetteObj::UserOut OdetteObj::Refuse(AbortReason why, EsidReason esidReason, std::string text) {
    end_.description = std::move(text);
    link_.SendESID(agreed_.level, Code(esidReason), end_.description);
    end_.reason = why;
    end_.reasonCode = Code(esidReason);
    timer_.Start(discTimer_);
    Enter(State::WF_NDISC);
    return UserOut::f_abort_ind;
}

OdetteObj::UserOut OdetteObj::AwaitDisconnect() {
    if (timer_.TimedOut() >= 1) {
        link_.Line().DisconnectCall();
        timer_.Start(std::max(discTimer_, 1));
        return UserOut::f_ready;
    }
    // Whatever still arrives is dropped.
    return WithCommand(UserOut::f_busy, [](const Received&) { return UserOut::f_busy; }) == UserOut::f_abort_ind
               ? UserOut::f_abort_ind
               : UserOut::f_busy;
}

OdetteObj::UserOut OdetteObj::AwaitDisconnectOfCall() {
    L3AbstractOFTPLine& line = link_.Line();
    if (timer_.TimedOut() >= 1) {
        line.DisconnectCall();
        timer_.Start(std::max(discTimer_, 1));
        if (end_.reason == AbortReason::noAbort)
            end_.reason = AbortReason::timeout;
        return UserOut::f_abort_ind;
    }
    const L3Output result = connected_ ? line.WorkLoop() : line.DialNumber(L3Input::none, "", line.partnerParams);
    if (result == L3Output::n_data_ind)
        line.GetData(); // dropped
    return result == L3Output::ready || result == L3Output::n_disconnect_ind || line.IsLevel3Idle() ? UserOut::f_ready
                                                                                                    : UserOut::f_busy;
}

// Start ------------------------------------------------------------------------------------------------------------

OdetteObj::UserOut OdetteObj::Idle() {
    const L3Output result = link_.Line().WaitForCall(L3Input::none);
    if (link_.Failed())
        return AbortConnPassive(AbortReason::netError, true);
    if (result == L3Output::n_disconnect_ind) {
        timer_.Stop();
        if (end_.reason == AbortReason::noAbort)
            end_.reason = AbortReason::disconnected;
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    }
    if (result != L3Output::n_connect_ind)
        return result == L3Output::busy ? UserOut::f_busy : UserOut::f_ready;
    connected_ = true;
    link_.Send([](Room room) { return WriteSSRM(room); });
    timer_.Start();
    Enter(State::A_NC_ONLY);
    return UserOut::f_busy;
}

OdetteObj::UserOut OdetteObj::AwaitInitiatorSSID() {
    return WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() != kSSID) {
            end_.reason = AbortReason::wrongDataBlock;
            link_.Line().DisconnectCall();
            Enter(State::I_WF_ND);
            return UserOut::f_abort_ind;
        }
        agreed_ = start_.TakeProposal(ReadSSID(command.Data()));
        timer_.Start();
        Enter(State::A_WF_CONRS);
        return UserOut::f_connect_ind;
    });
}

OdetteObj::UserOut OdetteObj::AnswerSSID(UserIn request) {
    if (request != UserIn::f_connect_rs) {
        return WithCommand(UserOut::f_busy, [&](const Received&) -> UserOut {
            end_.reason = AbortReason::wrongDataBlock;
            link_.Line().DisconnectCall();
            Enter(State::I_WF_ND);
            return UserOut::f_abort_ind;
        });
    }
    const StartNegotiation::Response response = start_.Respond(agreed_);
    if (response.ssid) {
        link_.Send([&](Room room) { return WriteSSID(room, *response.ssid); });
        timer_.Start();
        StartFilePhase();
        return state_ == State::IDLELI ? UserOut::f_ready : UserOut::f_busy;
    }
    end_.reason = response.reason;
    end_.reasonCode = Code(response.esid);
    link_.SendESID(response.esidLevel, Code(response.esid), "");
    timer_.Start();
    Enter(State::WF_NDISC);
    return UserOut::f_busy;
}

OdetteObj::UserOut OdetteObj::Dial() {
    L3AbstractOFTPLine& line = link_.Line();
    const L3Output result = line.DialNumber(L3Input::none, "", line.partnerParams);
    if (link_.Failed())
        return AbortConnPassive(AbortReason::netError, true);
    switch (result) {
    case L3Output::n_disconnect_ind:
        end_.reason = AbortReason::disconnected;
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    case L3Output::ready:
        end_.reason = AbortReason::noConnection;
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    case L3Output::n_connect_conf:
        connected_ = true;
        timer_.Start();
        Enter(State::I_WF_RM);
        return UserOut::f_busy;
    default: return UserOut::f_busy;
    }
}

OdetteObj::UserOut OdetteObj::AwaitReadyMessage() {
    return WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (!IsSSRM(command.Data())) {
            end_.reason = AbortReason::noOdetteReady;
            link_.Line().DisconnectCall();
            Enter(State::I_WF_ND);
            return UserOut::f_abort_ind;
        }
        const StartSession own = start_.Propose(agreed_);
        link_.Send([&](Room room) { return WriteSSID(room, own); });
        timer_.Start();
        Enter(State::I_WF_SSID);
        return UserOut::f_busy;
    });
}

OdetteObj::UserOut OdetteObj::AwaitResponderSSID() {
    return WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() == kESID) {
            const EndSession end = ReadESID(command.Data(), agreed_.level);
            end_.description = Terms().level >= kLevel20 && command.Data().size() > 6 ? end.text : std::string();
            end_.reasonCode = TwoDigitReason(end.reasonCode);
            end_.reason = AbortReason::releaseInd;
            link_.Line().DisconnectCall();
            Enter(State::I_WF_ND);
            return UserOut::f_abort_ind;
        }
        if (command.Id() != kSSID) {
            end_.reason = AbortReason::wrongDataBlock;
            link_.Line().DisconnectCall();
            Enter(State::I_WF_ND);
            return UserOut::f_abort_ind;
        }
        return JudgeAnswer(ReadSSID(command.Data()));
    });
}

OdetteObj::UserOut OdetteObj::JudgeAnswer(const StartSession& answer) {
    StartNegotiation::Verdict verdict = start_.Judge(answer, agreed_, end_.reason);
    end_.reason = verdict.reason;
    if (verdict.errorText)
        end_.errorText = std::move(*verdict.errorText);
    if (verdict.accepted) {
        timer_.Start();
        StartFilePhase();
        return state_ == State::IDLESP ? UserOut::f_connect_cf : UserOut::f_busy;
    }
    end_.reasonCode = Code(verdict.esid);
    link_.SendESID(agreed_.level >= kLevel20 ? kLevel20 : agreed_.level, Code(verdict.esid), "");
    Enter(State::I_WF_ND);
    return UserOut::f_abort_ind;
}

void OdetteObj::StartFilePhase() {
    started_ = true;
    file_.Offered({});
    receipt_.Forget();
    end_.description.clear();
    Enter(caller_ ? State::IDLESP : State::IDLELI);
    const bool agreed = agreed_.level >= kLevel20 && agreed_.authentication;
    const std::string first = authentication_.Begin(agreed, caller_, Terms().security);
    if (!authentication_.Running())
        return;
    if (!first.empty())
        link_.Send([&](Room room) { return CommandWriter(room).Raw(first).Length(); });
    Enter(State::AUTHENTICATING);
}

OdetteObj::UserOut OdetteObj::Authenticate() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        SecureAuthentication::Outcome outcome = authentication_.Take(command.Data(), end_.description);
        using Kind = SecureAuthentication::Outcome::Kind;
        if (outcome.kind == Kind::Unexpected)
            return EndSessionError(command);
        command.Free();
        if (outcome.kind == Kind::Failed)
            return Refuse(outcome.reason, outcome.esid, std::move(outcome.text));
        if (!outcome.reply.empty())
            link_.Send([&](Room room) { return CommandWriter(room).Raw(outcome.reply).Length(); });
        timer_.Start();
        if (outcome.kind == Kind::Waiting)
            return UserOut::f_busy;
        Enter(caller_ ? State::IDLESP : State::IDLELI);
        return caller_ ? UserOut::f_connect_cf : UserOut::f_busy;
    });
}

// Speaker ----------------------------------------------------------------------------------------------------------

OdetteObj::UserOut OdetteObj::SendReceipt() {
    timer_.Start();
    const std::optional<Receipt> out = receipt_.Outgoing(agreed_.level, Terms().security);
    if (out && link_.Send([&](Room room) { return WriteReceipt(room, agreed_.level, *out); })) {
        Enter(State::WFRTR);
        return UserOut::f_receipt_sent;
    }
    Enter(State::WF_NDISC);
    return UserOut::f_abort_ind;
}

void OdetteObj::SendOffer() {
    timer_.Start();
    link_.Send([&](Room room) { return WriteSFID(room, agreed_.level, file_.TheOffer()); });
    Enter(State::OPOP);
}

OdetteObj::UserOut OdetteObj::IdleSpeaker(UserIn request) {
    switch (request) {
    case UserIn::f_eerp_rq:
    case UserIn::f_nerp_rq: return SendReceipt();
    case UserIn::f_start_file_rq: SendOffer(); return UserOut::f_busy;
    case UserIn::f_cd_rq:
        timer_.Start();
        link_.SendSimple(kCD);
        Enter(State::IDLELICD);
        return UserOut::f_busy;
    default: break;
    }
    return WithCommand(UserOut::f_ready, [this](const Received& command) { return EndSessionError(command); });
}

OdetteObj::UserOut OdetteObj::AwaitRTR() {
    return WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() != kRTR)
            return EndSessionError(command);
        Enter(State::IDLESP);
        return UserOut::f_ready;
    });
}

OdetteObj::UserOut OdetteObj::AwaitFileAnswer() {
    return WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() == kSFPA) {
            if (!file_.Accepted(ReadSFPA(command.Data(), agreed_.level)))
                return Refuse(AbortReason::wrongRestart, EsidReason::ProtocolViolation);
            file_.OpenWindow(agreed_.credit);
            Enter(State::OPO);
            return UserOut::f_start_file_cf;
        }
        if (command.Id() == kSFNA) {
            const FileRefusal refusal = ReadSFNA(command.Data(), agreed_.level);
            file_.Refused(refusal.retry);
            end_.reasonCode = refusal.reasonCode;
            end_.description = refusal.description;
            Enter(State::IDLESP);
            return UserOut::f_start_file_cf;
        }
        return EndSessionError(command);
    });
}

OdetteObj::UserOut OdetteObj::FileOpenOut(UserIn request) {
    if (request == UserIn::f_data_rq && file_.Holding()) {
        timer_.Start();
        const std::size_t size = file_.HeldSize();
        if (!link_.SendData(file_.TakeHeld(), size)) {
            file_.ForgetCredit();
            return AbortConnPassive(AbortReason::netError, false);
        }
        if (file_.Spend()) {
            Enter(State::OPOWFC);
            return UserOut::f_busy;
        }
        return UserOut::f_ready;
    }
    if (request == UserIn::f_close_file_rq) {
        timer_.Start();
        link_.Send([&](Room room) { return WriteEFID(room, agreed_.level, file_.TheEnd()); });
        file_.CloseWindow();
        Enter(State::CLOP);
        return UserOut::f_busy;
    }
    return WithCommand(UserOut::f_ready, [&](const Received& command) -> UserOut {
        return EndSessionError(command, std::string("Received ") + command.Id() + " during sending of file");
    });
}

OdetteObj::UserOut OdetteObj::AwaitCredit() {
    return WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (!link_.Line().IsSendingEmpty())
            return EndSessionError(command, std::string("Received ") + command.Id() + " during sending of file");
        if (command.Id() != kCDT)
            return EndSessionError(command, std::string("Received ") + command.Id() + " while waiting for credit");
        file_.OpenWindow(agreed_.credit);
        Enter(State::OPO);
        return UserOut::f_ready;
    });
}

OdetteObj::UserOut OdetteObj::AwaitEndFileAnswer() {
    return WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() == kEFPA) {
            const bool changeDirection = ReadEFPA(command.Data());
            file_.Ended(true, changeDirection);
            if (changeDirection) {
                link_.SendSimple(kCD);
                Enter(State::IDLELI);
            } else {
                Enter(State::IDLESP);
            }
            return UserOut::f_close_file_cf;
        }
        if (command.Id() == kEFNA) {
            const FileRefusal refusal = ReadEFNA(command.Data(), agreed_.level);
            file_.Ended(false, file_.ChangeDirection());
            end_.reasonCode = refusal.reasonCode;
            end_.description = refusal.description;
            Enter(State::IDLESP);
            return UserOut::f_close_file_cf;
        }
        return EndSessionError(command);
    });
}

// Listener ---------------------------------------------------------------------------------------------------------

OdetteObj::UserOut OdetteObj::IdleListener(bool afterOwnCD) {
    return WithCommand(afterOwnCD ? UserOut::f_ready : UserOut::f_busy, [&](const Received& command) -> UserOut {
        switch (command.Id()) {
        case kSFID: return OfferReceived(command);
        case kEERP:
        case kNERP: {
            if (command.Id() == kNERP && !AtLeast14())
                break;
            const Receipt& receipt = receipt_.Take(command.Data(), agreed_.level, Terms().security);
            if (receipt.negative) {
                end_.reasonCode = receipt.reasonCode;
                end_.description = receipt.description;
            }
            link_.SendSimple(kRTR);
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
        return EndSessionError(command);
    });
}

OdetteObj::UserOut OdetteObj::OfferReceived(const Received& command) {
    file_.Offered(ReadSFID(command.Data(), agreed_.level));
    if (file_.TheOffer().restartPos > 0 && !agreed_.restart)
        return Refuse(AbortReason::noRestartAvail, EsidReason::ProtocolViolation);
    if (agreed_.mode == 'S')
        return Refuse(AbortReason::noSendingAllowed, EsidReason::ProtocolViolation);
    end_.description = file_.TheOffer().description;
    file_.OpenWindow(agreed_.credit);
    Enter(State::OPIP);
    return UserOut::f_start_file_ind;
}

OdetteObj::UserOut OdetteObj::AnswerOffer(UserIn request) {
    if (request == UserIn::f_start_file_rs) {
        timer_.Start();
        if (file_.StartAccepted()) {
            link_.Send([&](Room room) { return WriteSFPA(room, agreed_.level, file_.TheOffer().restartPos); });
            file_.OpenWindow(agreed_.credit);
            Enter(State::OPI);
            return UserOut::f_busy;
        }
        const FileRefusal refusal = Refusal(file_.AnswerRetry());
        link_.Send([&](Room room) { return WriteSFNA(room, agreed_.level, refusal); });
        Enter(State::IDLELI);
        return UserOut::f_ready;
    }
    return WithCommand(UserOut::f_ready, [this](const Received& command) { return EndSessionError(command); });
}

OdetteObj::UserOut OdetteObj::FileOpenIn() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() == kEFID) {
            file_.Close(ReadEFID(command.Data(), agreed_.level));
            Enter(State::CLIP);
            return UserOut::f_close_file_ind;
        }
        if (command.Id() != kDATA)
            return EndSessionError(command);
        const std::size_t size = command.Data().size();
        file_.Hold(command.Release(), size);
        if (file_.Spend())
            Enter(State::OPINC);
        return UserOut::f_data_ind;
    });
}

OdetteObj::UserOut OdetteObj::GrantCredit(UserIn request) {
    if (request == UserIn::f_set_credit_rq) {
        timer_.Start();
        file_.OpenWindow(agreed_.credit);
        link_.SendSimple(kCDT);
        Enter(State::OPI);
        return UserOut::f_busy;
    }
    // The partner has no credit: whatever it sends now breaks the protocol.
    return WithCommand(UserOut::f_ready, [this](const Received& command) { return EndSessionError(command); });
}

OdetteObj::UserOut OdetteObj::AnswerEndFile(UserIn request) {
    if (request == UserIn::f_close_file_rs) {
        timer_.Start();
        if (!file_.Succeeded()) {
            const FileRefusal refusal = Refusal();
            link_.Send([&](Room room) { return WriteEFNA(room, agreed_.level, refusal); });
            Enter(State::IDLELI);
            return UserOut::f_ready;
        }
        const bool changeDirection = file_.ChangeDirection();
        link_.Send([&](Room room) { return WriteEFPA(room, changeDirection); });
        if (file_.TakeChangeDirection()) {
            Enter(State::WFCD);
            return UserOut::f_busy;
        }
        Enter(State::IDLELI);
        return UserOut::f_ready;
    }
    return WithCommand(UserOut::f_ready, [this](const Received& command) { return EndSessionError(command); });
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
    return WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() != kCD)
            return EndSessionError(command);
        Enter(State::IDLESP);
        return UserOut::f_cd_ind;
    });
}

OdetteObj::UserOut OdetteObj::AwaitCDThen(State next) {
    return WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() != kCD)
            return EndSessionError(command);
        if (next == State::SFSTWFCD) {
            SendOffer();
            return UserOut::f_busy;
        }
        receipt_.MarkNegative(next == State::NRSTWFCD);
        return SendReceipt();
    });
}

} // namespace qx5
