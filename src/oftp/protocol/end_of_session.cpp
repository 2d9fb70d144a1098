/*
 * Records why a session ends, tells the partner where an ESID is due, and then steps the line
 * until it is down. The ending calls fill the record and choose a wait through WaitFor; from then
 * on Step runs the wait that was chosen. Abort, HangUp and Refuse overwrite the reason, while
 * Explain fills it only when it is still noAbort.
 */
#include "oftp/protocol/end_of_session.h"

#include <algorithm>

namespace qx5::oftp {

void EndOfSession::Explain(AbortReason why) {
    if (end_.reason == AbortReason::noAbort)
        end_.reason = why;
}

UserOut EndOfSession::Abort(AbortReason why, bool connectionAttempt) {
    end_.reason = why;
    link_.Line().DisconnectCall();
    // The line has already been told to go down, so half the wait applies: 30 of 60 seconds, or 2
    // of 4.
    timer_.Start(discTimer_ / 2);
    WaitFor(connectionAttempt ? Wait::DisconnectOfCall : Wait::Disconnect);
    return UserOut::f_abort_ind;
}

UserOut EndOfSession::HangUp(AbortReason why) {
    end_.reason = why;
    link_.Line().DisconnectCall();
    WaitFor(Wait::DisconnectOfCall);
    return UserOut::f_abort_ind;
}

UserOut EndOfSession::Refuse(AbortReason why, EsidReason esid, char level, std::string text) {
    end_.description = std::move(text);
    // text was moved from above, so the ESID must take its text from end_.
    link_.SendESID(level, esid, end_.description);
    end_.reason = why;
    end_.reasonCode = esid;
    timer_.Start(discTimer_);
    WaitFor(Wait::Disconnect);
    return UserOut::f_abort_ind;
}

UserOut EndOfSession::Unexpected(const Received& command, char level, std::string text) {
    if (command.Id() == kESID) {
        // The partner's own ESID gets no ESID back: its code and text become the record, and the
        // line is hung up.
        const EndSession end = ReadESID(command.Data(), level);
        end_.reasonCode = TwoDigitReason(end.reasonCode);
        end_.description = end.text;
        link_.Line().DisconnectCall();
        timer_.Start(discTimer_ / 2);
        end_.reason = AbortReason::releaseInd;
        WaitFor(Wait::Disconnect);
        return UserOut::f_abort_ind;
    }
    return Refuse(AbortReason::wrongDataBlock, EsidReason::ProtocolViolation, level, std::move(text));
}

UserOut EndOfSession::InvalidData(ReportParts errorText, char level) {
    // Nothing of the command is used (RFC 5024, 5.3.11, reason 06).
    end_.description.clear();
    end_.errorText = std::move(errorText);
    link_.SendESID(level, EsidReason::InvalidData, "");
    end_.reason = AbortReason::wrongDataBlock;
    end_.reasonCode = EsidReason::InvalidData;
    timer_.Start(discTimer_);
    WaitFor(Wait::Disconnect);
    return UserOut::f_abort_ind;
}

UserOut EndOfSession::Release(char level) {
    timer_.Start(discTimer_);
    // The session has set the reason to release with.
    const auto* esid = std::get_if<EsidReason>(&end_.reasonCode);
    // reasonCode is a variant: when it holds another alternative than EsidReason, such as an
    // AnswerReason, the ESID says Unspecified.
    link_.SendESID(level, esid ? *esid : EsidReason::Unspecified, end_.description);
    WaitFor(Wait::Disconnect);
    return UserOut::f_busy;
}

UserOut EndOfSession::Unheard(MachineLink::Heard heard, UserOut idle) {
    switch (heard) {
    case MachineLink::Heard::Disconnected:
        // A reason set earlier survives the disconnect; the Failed case below overwrites it
        // through Abort.
        Explain(AbortReason::disconnectedData);
        WaitFor(Wait::Disconnect);
        return UserOut::f_abort_ind;
    case MachineLink::Heard::Failed: return Abort(AbortReason::netError, false);
    case MachineLink::Heard::Busy: return UserOut::f_busy;
    default: return idle;
    }
}

UserOut EndOfSession::Step() {
    return wait_ == Wait::DisconnectOfCall ? AwaitDisconnectOfCall() : AwaitDisconnect();
}

UserOut EndOfSession::AwaitDisconnect() {
    if (timer_.TimedOut() >= 1) {
        link_.Line().DisconnectCall();
        // discTimer_ is 0 until SetDisconnectWait is called; max keeps the new wait at 1 or more.
        timer_.Start(std::max(discTimer_, 1));
        return UserOut::f_ready;
    }
    // Whatever still arrives is dropped; a command restarts the time-out.
    MachineLink::Arrival arrival = link_.Read();
    if (arrival.heard == MachineLink::Heard::Command) {
        timer_.Start();
        return UserOut::f_busy;
    }
    return Unheard(arrival.heard, UserOut::f_busy) == UserOut::f_abort_ind ? UserOut::f_abort_ind : UserOut::f_busy;
}

UserOut EndOfSession::AwaitDisconnectOfCall() {
    L3AbstractOFTPLine& line = link_.Line();
    if (timer_.TimedOut() >= 1) {
        line.DisconnectCall();
        timer_.Start(std::max(discTimer_, 1));
        // The wait itself stays as it is, so later steps go on polling the line until it is down
        // or the timer runs out again.
        Explain(AbortReason::timeout);
        return UserOut::f_abort_ind;
    }
    // Until Connected() is called the dialling is what steps the line, so the wait has to go on
    // calling it.
    const L3Output result = connected_ ? line.WorkLoop() : line.DialNumber(L3Input::none, "", line.PartnerNetwork());
    if (result == L3Output::n_data_ind)
        line.GetData(); // dropped
    return result == L3Output::ready || result == L3Output::n_disconnect_ind || line.IsLevel3Idle() ? UserOut::f_ready
                                                                                                    : UserOut::f_busy;
}

} // namespace qx5::oftp
