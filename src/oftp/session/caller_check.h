#pragma once

#include "foundation/login_throttle.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/protocol/odette_machine.h"
#include "oftp/protocol/reason_codes.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"

#include <optional>

namespace qx5 {

/// Who the partner of a session is allowed to be: an accepted caller's SSID is answered only once its turn has come
/// under the login throttle (a caller from an address whose logins have failed waits, whatever it sent), and one that
/// names no partner that may call from here is refused with a reason; a called partner's answer is checked against
/// its record when that is asked for. It owns the caller's login from its SSID to its verdict; the line and the
/// machine it drives are the session's.
class CallerCheck {
public:
    /// What a step of the login came to; nothing of it while the SSID waits for its turn.
    struct Waited {
        bool ready = false;                         ///< its turn has come: identify the caller now
        bool sent = false;                          ///< an ESID has gone
        std::optional<oftp::SessionEnd> callerGone; ///< the caller hung up first
        std::optional<oftp::SessionEnd> unsent;     ///< the ESID could not go: the session ended as the machine told
    };

    explicit CallerCheck(L3AbstractOFTPLine& line) : line_(line) {}

    /// The caller's SSID has come: it takes its place in the line of its address. While it waits, the line keeps
    /// the caller and the machine's time-out, `timeOut` seconds, waits as long. A caller beyond the waiters that the
    /// throttle allows is sent away unchecked.
    Waited Hold(OdetteObj& machine, int timeOut);
    /// A step while the SSID waits: ready once its turn has come.
    Waited AwaitTurn(OdetteObj& machine);
    /// When the held SSID asks again.
    SteadyTime Due() const { return due_; }

    /// Turns away the caller that `found` describes: reports why (`Refuse`) and sends the ESID.
    Waited TurnAway(OdetteObj& machine, const CallerLookup& found);
    /// Reports why the caller that `found` describes is refused, and counts it as a failed login of its address;
    /// `receivedId` is the Odette ID that it sent.
    void Refuse(const CallerLookup& found, AnsiView receivedId);
    /// The caller is the partner it says it is: its address is forgiven.
    void LoggedIn();
    /// The reason that the ESID of the refusal gives.
    oftp::EsidReason Refusal() const { return refusal_; }

    /// The called partner's SSID and password against what its record expects; no password goes into a text.
    static oftp::SsidVerdict CheckAnswer(const oftp::Agreement& answer, AnsiView expectedId, AnsiView expectedPassword);

private:
    ConnectionId Conn() const { return line_.ConnId(); }
    /// How the caller left, when the machine tells that it has.
    static std::optional<oftp::SessionEnd> CallerGone(const oftp::Indication& out);
    Waited SendRefusal(OdetteObj& machine, std::string description = {});

    L3AbstractOFTPLine& line_;
    std::optional<LoginThrottle::Attempt> login_;
    oftp::EsidReason refusal_ = oftp::EsidReason::Normal;
    SteadyTime due_{};
};

} // namespace qx5
