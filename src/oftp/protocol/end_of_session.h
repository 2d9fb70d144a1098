#pragma once

#include "oftp/protocol/machine_contract.h"
#include "oftp/protocol/machine_primitives.h"

namespace qx5::oftp {

/// How a session ends: why, with which reason code and text, and the wait for the line to go down. Every phase of
/// the machine ends the session through it; once it ends, the machine only waits here.
class EndOfSession {
public:
    /// What the machine waits for once the session ends.
    enum class Wait {
        None,            ///< the session runs
        Disconnect,      ///< WF_NDISC: the line to go down
        DisconnectOfCall ///< I_WF_ND: a call that never became a session to go down
    };

    EndOfSession(MachineLink& link, TTimeoutTimer& timer) : link_(link), timer_(timer) {}

    /// The seconds to wait for the disconnect: a minute on ISDN, 4 seconds on other lines of an initiator.
    void SetDisconnectWait(int seconds) { discTimer_ = seconds; }
    /// The call came about; the wait for its end then steps the line instead of the dialling.
    void Connected() { connected_ = true; }

    const SessionEnd& Record() const { return end_; }
    SessionEnd& Record() { return end_; }
    /// Sets why the session ends, unless a reason is there already.
    void Explain(AbortReason why);
    /// Keeps the reason of an SFNA or EFNA, sent or received.
    void Note(const FileRefusal& refusal) {
        end_.reasonCode = refusal.reasonCode;
        end_.description = refusal.description;
    }
    /// Keeps the reason of a NERP, sent or received.
    void Note(const Receipt& nerp) {
        end_.reasonCode = nerp.reasonCode;
        end_.description = nerp.description;
    }
    /// The reason code and text kept, as an SFNA or EFNA carries them. A session that ended before the answer
    /// keeps the number of the code that ended it, which the report of the file names.
    FileRefusal Refusal(bool retry = false) const {
        const auto* answer = std::get_if<AnswerReason>(&end_.reasonCode);
        return {answer ? *answer : AnswerReason{Code(end_.reasonCode)}, retry, end_.description};
    }

    bool Ending() const { return wait_ != Wait::None; }
    void WaitFor(Wait wait) { wait_ = wait; }

    /// Hangs up: the line goes down, the machine waits for it.
    UserOut Abort(AbortReason why, bool connectionAttempt);
    /// A command of the start that does not belong there: the call goes down at once.
    UserOut HangUp(AbortReason why);
    /// Ends with an ESID that says `esid` and `text`, in the format of `level`.
    UserOut Refuse(AbortReason why, EsidReason esid, char level, std::string text = {});
    /// A command that the state does not expect: the partner's ESID is taken, anything else refused with 02.
    UserOut Unexpected(const Received& command, char level, std::string text = {});
    /// A command that breaks its layout: ESID 06.
    UserOut InvalidData(ReportParts errorText, char level);
    /// The session asks to end with the reason code and text it has set.
    UserOut Release(char level);
    /// A line step without a command: what it tells, or `idle`.
    UserOut Unheard(MachineLink::Heard heard, UserOut idle);

    /// One step of the wait for the disconnect.
    UserOut Step();

private:
    UserOut AwaitDisconnect();
    UserOut AwaitDisconnectOfCall();

    MachineLink& link_;
    TTimeoutTimer& timer_;
    SessionEnd end_;
    Wait wait_ = Wait::None;
    int discTimer_ = 0;
    bool connected_ = false;
};

/// What a phase of the machine steps with.
struct MachineParts {
    MachineLink& link;
    TTimeoutTimer& timer;
    EndOfSession& ending;
    const Agreement& agreed;

    /// One line step: a command that arrived restarts the time-out and goes to `onCommand`, whose answer the step
    /// tells; without one the step tells what happened instead, or `idle` when nothing did.
    template <typename OnCommand>
    UserOut WithCommand(UserOut idle, OnCommand&& onCommand) {
        MachineLink::Arrival arrival = link.Read();
        if (arrival.heard != MachineLink::Heard::Command)
            return ending.Unheard(arrival.heard, idle);
        timer.Start();
        return onCommand(*arrival.command);
    }
    /// Ends the session over a command that the state does not expect.
    UserOut Unexpected(const Received& command, std::string text = {}) {
        return ending.Unexpected(command, agreed.level, std::move(text));
    }
};

} // namespace qx5::oftp
