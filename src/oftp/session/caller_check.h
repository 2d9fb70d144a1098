#pragma once

#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/protocol/odette_machine.h"
#include "oftp/protocol/reason_codes.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"

#include <optional>

namespace qx5 {

/// Who the partner of a session is allowed to be: an accepted caller whose SSID names no partner that may call from
/// here is refused with a reason, after a delay that grows with the failed logins from its address; a called
/// partner's answer is checked against its record when that is asked for. It owns the refusal under way, from its
/// report to its ESID; the line and the machine it drives are the session's.
class CallerCheck {
public:
    /// What a step of a refusal came to; nothing of it while the ESID waits.
    struct Waited {
        bool sent = false;                          ///< the ESID has gone
        std::optional<oftp::SessionEnd> callerGone; ///< the caller hung up first: how, with the refusal's reason
        std::optional<oftp::SessionEnd> unsent;     ///< the ESID could not go: the session ended as the machine told
    };

    explicit CallerCheck(L3AbstractOFTPLine& line) : line_(line) {}

    /// Turns away the caller that `found` describes: reports why (`Refuse`) and sends the ESID at once, or once its
    /// delay has passed. Meanwhile the line keeps the caller and the machine's time-out, `timeOut` seconds, waits as
    /// long.
    Waited TurnAway(OdetteObj& machine, const CallerLookup& found, int timeOut);
    /// A step while the ESID waits: it goes once it is due.
    Waited AwaitRefusal(OdetteObj& machine);

    /// Reports why the caller that `found` describes is refused; `receivedId` is the Odette ID that it sent. Gives
    /// how long the ESID must wait: guessing costs time, the more the more logins from this address have failed.
    Milliseconds Refuse(const CallerLookup& found, AnsiView receivedId);
    /// The reason that the ESID of the refusal gives.
    oftp::EsidReason Refusal() const { return refusal_; }
    /// When the ESID of a delayed refusal is due.
    SteadyTime Due() const { return due_; }

    /// The called partner's SSID and password against what its record expects; no password goes into a text.
    static oftp::SsidVerdict CheckAnswer(const oftp::Agreement& answer, AnsiView expectedId, AnsiView expectedPassword);

private:
    ConnectionId Conn() const { return line_.ConnId(); }
    /// How the caller left, when the machine tells that it has, with the refusal's reason.
    std::optional<oftp::SessionEnd> CallerGone(const oftp::Indication& out) const;
    Waited SendRefusal(OdetteObj& machine);

    L3AbstractOFTPLine& line_;
    oftp::EsidReason refusal_ = oftp::EsidReason::Normal;
    SteadyTime due_{};
};

} // namespace qx5
