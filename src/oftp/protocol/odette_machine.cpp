/*
 * Runs one OFTP session as a state machine driven by polling: `Handle` turns a typed request into
 * a primitive, makes one step and turns the outcome into one indication. A step belongs to an
 * ending session first, then to the time-out, a release, the file phase and last the start states.
 * The caller dials, waits for SSRM and exchanges SSIDs; the called side waits for a call and
 * answers. Both then enter the file phase, after secure authentication if that was agreed.
 * `agreed_` holds the common terms, and `ending_` records why the session ends.
 */
#include "oftp/protocol/odette_machine.h"

#include "oftp/protocol/command_codec.h"

#include <type_traits>

namespace qx5 {

using namespace oftp;
using Wait = EndOfSession::Wait;

OdetteObj::OdetteObj(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps, bool caller)
    : link_(line), timer_(caps.timeOut), ending_(link_, timer_), start_(std::move(ownId), caps), files_(Parts()),
      state_(caller ? State::I_WF_NC : State::IDLE), caller_(caller) {}

std::unique_ptr<OdetteObj> OdetteObj::InitActive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps,
                                                 AnsiString ownPassword, const OwnTerms& terms, SsidCheck check) {
    std::unique_ptr<OdetteObj> machine(new OdetteObj(line, std::move(ownId), caps, true));
    machine->ending_.SetDisconnectWait(line.GetL3Type() == TL3Type::l3tISDN ? 60 : 4);
    machine->start_.Demand(std::move(ownPassword), terms, std::move(check));
    machine->timer_.Start();
    return machine;
}

std::unique_ptr<OdetteObj> OdetteObj::InitPassive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps) {
    std::unique_ptr<OdetteObj> machine(new OdetteObj(line, std::move(ownId), caps, false));
    // The time-out already runs while the machine waits for a call, because `Step` checks it
    // before `Idle` gets its turn.
    machine->timer_.Start();
    return machine;
}

// Splits an ID by position, skipping its first character, and strips the trailing spaces that pad
// a part. A short ID gives empty parts: `O0177ACME` becomes `0177`, `ACME` and an empty third
// part.
OdetteObj::IdParts OdetteObj::EvaluateId(AnsiView id) {
    auto part = [id](std::size_t from, std::size_t count) {
        // `substr` throws for a start beyond the end, so a part that the ID does not reach is
        // answered here.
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
    // The indication is made before `Drop`: a received block is held in the same place as one to
    // send, and has to leave with its indication first.
    Indication told = Tell(Run(Take(request)));
    // A block to send that no state took goes back to the pool.
    files_.Drop();
    return told;
}

OdetteObj::UserIn OdetteObj::Take(Request& request) {
    // What a request carries is stored here with the member that needs it, and just the primitive
    // goes on to the step. The branches are chosen at compile time, so a request type without one
    // of its own goes to `files_.Take`.
    return std::visit(
        [this]<typename Asked>(Asked& asked) -> UserIn {
            if constexpr (std::is_same_v<Asked, Poll>) {
                return UserIn::f_none;
            } else if constexpr (std::is_same_v<Asked, RestartTimeOutRequest>) {
                // This comes before `Step` looks at the timer, so a deliberate wait is not ended
                // by the time-out that ran until now.
                timer_.Start(asked.seconds);
                return UserIn::f_none;
            } else if constexpr (std::is_same_v<Asked, ConnectResponse>) {
                start_.Answer(asked);
                return UserIn::f_connect_rs;
            } else if constexpr (std::is_same_v<Asked, ReleaseRequest>) {
                // The record is filled before the step, since `Release` is given nothing but the
                // level. Without a `fault` the abort reason stays as it was.
                SessionEnd& end = ending_.Record();
                end.reasonCode = asked.reason;
                end.description = asked.description;
                if (asked.fault)
                    end.reason = *asked.fault;
                return UserIn::f_release_rq;
            } else if constexpr (std::is_same_v<Asked, CreditRequest>) {
                return UserIn::f_set_credit_rq;
            } else if constexpr (std::is_same_v<Asked, ChangeDirectionRequest>) {
                return UserIn::f_cd_rq;
            } else {
                // The rest belong to the file phase.
                return files_.Take(asked);
            }
        },
        request);
}

Indication OdetteObj::Tell(UserOut out) {
    // The file phase is asked first; an empty answer leaves the primitive to the switch below.
    if (std::optional<Indication> told = files_.Tell(out))
        return std::move(*told);
    switch (out) {
    case UserOut::f_connect_ind: return ConnectIndication{start_.Proposal()};
    case UserOut::f_connect_cf: return ConnectConfirm{};
    case UserOut::f_abort_ind: return AbortIndication{ending_.Record()};
    case UserOut::f_cd_ind: return ChangeDirectionIndication{};
    case UserOut::f_ready: return Ready{};
    default: return Busy{};
    }
}

// The step ---------------------------------------------------------------------------------------------------------

OdetteObj::UserOut OdetteObj::Run(UserIn in) {
    try {
        const UserOut out = Step(in);
        // Both flags are taken before either is judged, so that neither is left over to end a
        // later step.
        const bool unsent = link_.TakeUnsent(), broken = link_.TakeBroken();
        // An ESID that found no block keeps the reason it was to carry; anything else unsent, a receipt too, ends
        // the session as a failure of the line.
        const bool endingForItsOwnReason =
            out == UserOut::f_abort_ind && ending_.Record().reason != AbortReason::noAbort;
        if (unsent && !endingForItsOwnReason)
            return EndForWantOfBlocks();
        // A command that the line failed with ends the session at once, as the next step would tell, unless this one
        // has something to tell first.
        if (broken && (out == UserOut::f_busy || out == UserOut::f_ready))
            return ending_.Unheard(MachineLink::Heard::Failed, out);
        return out;
    } catch (const EOftpCommandError& error) {
        // Commands are decoded in many states, but a malformed one ends the session here,
        // whichever state was reading it.
        return ending_.InvalidData(error.what(), agreed_.level);
    }
}

OdetteObj::UserOut OdetteObj::Step(UserIn request) {
    // Once the session is ending, the request and the time-out check below no longer count, so
    // neither can start a second ending.
    if (ending_.Ending())
        return ending_.Step();
    if (timer_.TimedOut() >= 1)
        return ending_.Abort(AbortReason::timeout, !started_);
    // Tested ahead of the state, so the session may release during the start as well as in the
    // file phase. An expired time-out still wins.
    if (request == UserIn::f_release_rq)
        return ending_.Release(agreed_.level);
    if (state_ == State::FILES)
        return files_.Step(request);
    return StartStep(request);
}

OdetteObj::UserOut OdetteObj::EndForWantOfBlocks() {
    link_.FailForWantOfBlocks();
    return ending_.Abort(AbortReason::netError, !started_);
}

// Start ------------------------------------------------------------------------------------------------------------

OdetteObj::UserOut OdetteObj::StartStep(UserIn request) {
    switch (state_) {
    case State::IDLE: return Idle();
    case State::A_NC_ONLY: return AwaitInitiatorSSID();
    case State::A_WF_CONRS: return AnswerSSID(request);
    case State::I_WF_NC: return Dial();
    case State::I_WF_RM: return AwaitReadyMessage();
    case State::I_WF_SSID: return AwaitResponderSSID();
    // `FILES` was handled in `Step`, which leaves `AUTHENTICATING` for this branch.
    default: return Authenticate();
    }
}

OdetteObj::UserOut OdetteObj::Idle() {
    const L3Output result = link_.Line().WaitForCall(L3Input::none);
    if (link_.Failed())
        return ending_.Abort(AbortReason::netError, true);
    if (result == L3Output::n_disconnect_ind) {
        timer_.Stop();
        ending_.Explain(AbortReason::disconnected);
        ending_.WaitFor(Wait::DisconnectOfCall);
        return UserOut::f_abort_ind;
    }
    if (result != L3Output::n_connect_ind)
        return result == L3Output::busy ? UserOut::f_busy : UserOut::f_ready;
    ending_.Connected();
    // The called side speaks first: the caller holds its SSID back until SSRM arrives. The
    // time-out started next covers the wait for that SSID.
    link_.Send([](Room room) { return WriteSSRM(room); });
    timer_.Start();
    Enter(State::A_NC_ONLY);
    return UserOut::f_busy;
}

OdetteObj::UserOut OdetteObj::AwaitInitiatorSSID() {
    return Parts().WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        if (command.Id() != kSSID) {
            return ending_.HangUp(AbortReason::wrongDataBlock);
        }
        agreed_ = start_.TakeProposal(ReadSSID(command.Data()));
        timer_.Start();
        // From here the session has to act: its `ConnectResponse` is stored by `Take` before
        // `AnswerSSID` runs in the same step.
        Enter(State::A_WF_CONRS);
        return UserOut::f_connect_ind;
    });
}

OdetteObj::UserOut OdetteObj::AnswerSSID(UserIn request) {
    // Until its SSID is answered the partner has to keep silent, so a command that arrives before
    // the session has decided ends the connection.
    if (request != UserIn::f_connect_rs) {
        return Parts().WithCommand(
            UserOut::f_busy, [&](const Received&) -> UserOut { return ending_.HangUp(AbortReason::wrongDataBlock); });
    }
    const StartNegotiation::Response response = start_.Respond(agreed_);
    if (response.ssid) {
        // The SSID is queued before `StartFilePhase`, which may queue the first authentication
        // command; that one must not overtake it.
        link_.Send([&](Room room) { return WriteSSID(room, *response.ssid); });
        timer_.Start();
        StartFilePhase();
        return state_ == State::FILES ? UserOut::f_ready : UserOut::f_busy;
    }
    ending_.Record().reason = response.reason;
    ending_.Record().reasonCode = response.esid;
    link_.SendESID(response.esidLevel, response.esid, "");
    timer_.Start();
    // The session hears of the refusal at once, while the next steps wait for the connection to go
    // down.
    ending_.WaitFor(Wait::Disconnect);
    return UserOut::f_abort_ind;
}

OdetteObj::UserOut OdetteObj::Dial() {
    L3AbstractOFTPLine& line = link_.Line();
    // Dialling spans many steps: an outcome not named below leaves the state alone, and the next
    // step calls `DialNumber` again.
    const L3Output result = line.DialNumber(L3Input::none, "", line.PartnerNetwork());
    if (link_.Failed())
        return ending_.Abort(AbortReason::netError, true);
    switch (result) {
    case L3Output::n_disconnect_ind:
        ending_.Record().reason = AbortReason::disconnected;
        ending_.WaitFor(Wait::DisconnectOfCall);
        return UserOut::f_abort_ind;
    // A line that is ready again without having connected counts as a failed dial, recorded apart
    // from a hang-up.
    case L3Output::ready:
        ending_.Record().reason = AbortReason::noConnection;
        ending_.WaitFor(Wait::DisconnectOfCall);
        return UserOut::f_abort_ind;
    case L3Output::n_connect_conf:
        ending_.Connected();
        timer_.Start();
        Enter(State::I_WF_RM);
        return UserOut::f_busy;
    default: return UserOut::f_busy;
    }
}

OdetteObj::UserOut OdetteObj::AwaitReadyMessage() {
    return Parts().WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        // SSRM must be the first command. A partner that opens with something else is cut off
        // before our SSID, with ID and password, goes out.
        if (!IsSSRM(command.Data())) {
            return ending_.HangUp(AbortReason::noOdetteReady);
        }
        const StartSession own = start_.Propose(agreed_);
        link_.Send([&](Room room) { return WriteSSID(room, own); });
        timer_.Start();
        Enter(State::I_WF_SSID);
        return UserOut::f_busy;
    });
}

OdetteObj::UserOut OdetteObj::AwaitResponderSSID() {
    return Parts().WithCommand(UserOut::f_busy, [&](const Received& command) -> UserOut {
        // An ESID in place of the SSID is the partner's refusal; its reason is recorded before the
        // hang-up so that the report can name it.
        if (command.Id() == kESID) {
            const EndSession end = ReadESID(command.Data(), agreed_.level);
            SessionEnd& record = ending_.Record();
            // From OFTP 2 on, text follows the identifier, two reason digits and three length
            // digits: 1 + 2 + 3 = 6 bytes. A command of 6 bytes or fewer therefore leaves the
            // description empty.
            record.description = Terms().level >= kLevel20 && command.Data().size() > 6 ? end.text : std::string();
            record.reasonCode = TwoDigitReason(end.reasonCode);
            return ending_.HangUp(AbortReason::releaseInd);
        }
        if (command.Id() != kSSID) {
            return ending_.HangUp(AbortReason::wrongDataBlock);
        }
        return JudgeAnswer(ReadSSID(command.Data()));
    });
}

OdetteObj::UserOut OdetteObj::JudgeAnswer(const StartSession& answer) {
    StartNegotiation::Verdict verdict = start_.Judge(answer, agreed_, ending_.Record().reason);
    SessionEnd& record = ending_.Record();
    record.reason = verdict.reason;
    if (verdict.errorText)
        record.errorText = std::move(*verdict.errorText);
    if (verdict.accepted) {
        timer_.Start();
        StartFilePhase();
        // With authentication still to run, the confirmation is held back; `Authenticate` gives it
        // once the exchange is done.
        return state_ == State::FILES ? UserOut::f_connect_cf : UserOut::f_busy;
    }
    record.reasonCode = verdict.esid;
    link_.SendESID(agreed_.level >= kLevel20 ? kLevel20 : agreed_.level, verdict.esid, "");
    ending_.WaitFor(Wait::DisconnectOfCall);
    return UserOut::f_abort_ind;
}

// Both sides come through here when the SSIDs agree. It leaves `state_` at `FILES` or
// `AUTHENTICATING`, and its callers read that to choose what to tell the session.
void OdetteObj::StartFilePhase() {
    started_ = true;
    files_.Begin(caller_, Terms().security);
    ending_.Record().description.clear();
    Enter(State::FILES);
    // Both conditions count: below OFTP 2 an authentication flag is ignored and the session goes
    // straight to the files.
    const bool agreed = agreed_.level >= kLevel20 && agreed_.authentication;
    const std::string first = authentication_.Begin(agreed, caller_, Terms().security);
    if (!authentication_.Running())
        return;
    // An empty `first` means that this side has nothing to send yet and waits for the partner.
    if (!first.empty())
        link_.SendCommand(first);
    Enter(State::AUTHENTICATING);
}

OdetteObj::UserOut OdetteObj::Authenticate() {
    return Parts().WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        SecureAuthentication::Outcome outcome = authentication_.Take(command.Data(), ending_.Record().description);
        using Kind = SecureAuthentication::Outcome::Kind;
        if (outcome.kind == Kind::Unexpected)
            return Parts().Unexpected(command);
        // `Unexpected` above still needs the command, but the sends below need a free block.
        // Keeping this one could leave a reply without any, which would end the session.
        command.Free();
        if (outcome.kind == Kind::Failed)
            return ending_.Refuse(outcome.reason, outcome.esid, agreed_.level, std::move(outcome.text));
        if (!outcome.reply.empty())
            link_.SendCommand(outcome.reply);
        // Restarted with each command accepted, so the limit applies to the wait for the next one
        // and not to the whole exchange.
        timer_.Start();
        if (outcome.kind == Kind::Waiting)
            return UserOut::f_busy;
        Enter(State::FILES);
        // The caller speaks first and now gets its delayed confirmation; the called side goes on
        // listening, so it hears just busy.
        return caller_ ? UserOut::f_connect_cf : UserOut::f_busy;
    });
}

} // namespace qx5
