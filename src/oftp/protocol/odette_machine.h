#pragma once

#include "common/transfer/transport.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/end_of_session.h"
#include "oftp/protocol/file_phase.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/protocol/oftp_security.h"
#include "oftp/protocol/secure_authentication.h"
#include "oftp/protocol/start_negotiation.h"
#include "oftp/protocol/timeout_timer.h"

#include <memory>

namespace qx5 {

/// The protocol machine of one OFTP session over one line (RFC 5024, section 9; RFC 2204, section 9). It never waits:
/// each `Handle` runs the current state once, with at most one line step and one command, and returns an
/// indication. It needs no socket and no real time: the line and the clock are all it touches.
///
/// It conducts the start itself; what a phase keeps and decides belongs to the phase: the start's negotiation
/// (`StartNegotiation`), the secure authentication (`SecureAuthentication`), the file phase with the file and the
/// receipt of the moment (`FilePhase`), and the end of the session (`EndOfSession`).
class OdetteObj {
public:
    using SsidCheck = oftp::SsidCheck;

    /// The initiator; `check` judges the responder's SSID once it fits the terms.
    static std::unique_ptr<OdetteObj> InitActive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps,
                                                 AnsiString ownPassword, const oftp::OwnTerms& terms = {},
                                                 SsidCheck check = {});
    static std::unique_ptr<OdetteObj> InitPassive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps);

    /// Takes the request and runs one step. What comes back tells how the session stands; a request whose command
    /// could not be sent ends the session there and then, told as an `AbortIndication`.
    [[nodiscard]] oftp::Indication Handle(oftp::Request request);

    /// Splits an Odette ID into ICD, organisation code and sub-address, each without trailing spaces.
    struct IdParts {
        AnsiString icd, code, subAddress;
    };
    static IdParts EvaluateId(AnsiView id);

    /// Whether the partner has proved who it is: its SSID and password were accepted, and the secure authentication
    /// that the two sides agreed on has passed. It stays true once set.
    bool Authenticated() const { return authentication_.Authenticated(); }
    /// What the partner proposed and, once started, what both agreed on.
    const oftp::Agreement& Agreed() const { return agreed_; }
    const oftp::OwnTerms& Terms() const { return start_.Terms(); }
    /// Seconds since the protocol's time-out ran out, 0 while it has not; any thread.
    int SecondsTimedOut() const { return timer_.TimedOut(); }

private:
    /// The start's states; the file phase and the end of the session keep their own.
    enum class State {
        IDLE,
        A_NC_ONLY,
        A_WF_CONRS,
        I_WF_NC,
        I_WF_RM,
        I_WF_SSID,
        AUTHENTICATING, ///< the secure authentication runs, before the file phase
        FILES           ///< the file phase runs
    };
    using UserIn = oftp::UserIn;
    using UserOut = oftp::UserOut;

    OdetteObj(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps, bool caller);

    /// Takes what the request carries into the current file, receipt or agreement.
    UserIn Take(oftp::Request& request);
    /// One step; a command that breaks its layout ends the session.
    UserOut Run(UserIn request);
    UserOut Step(UserIn request);
    /// What the step's outcome tells the session, with what it carries.
    oftp::Indication Tell(UserOut out);
    void Enter(State state) { state_ = state; }
    oftp::MachineParts Parts() { return {link_, timer_, ending_, agreed_}; }
    /// A command that found no block free in the line's pool never reaches the partner, who would wait for it in
    /// vain: the session ends as a failure of the line.
    UserOut EndForWantOfBlocks();

    // Start
    UserOut StartStep(UserIn request);
    UserOut Idle();
    UserOut AwaitInitiatorSSID();
    UserOut AnswerSSID(UserIn request);
    UserOut Dial();
    UserOut AwaitReadyMessage();
    UserOut AwaitResponderSSID();
    /// Judges the responder's SSID: the file phase begins, or the ESID says why not.
    UserOut JudgeAnswer(const oftp::StartSession& answer);
    /// Begins the file phase, with the secure authentication first when it was agreed.
    void StartFilePhase();
    UserOut Authenticate();

    oftp::MachineLink link_;
    TTimeoutTimer timer_;
    oftp::EndOfSession ending_;
    oftp::Agreement agreed_;
    oftp::StartNegotiation start_;
    oftp::SecureAuthentication authentication_;
    oftp::FilePhase files_;
    State state_;
    const bool caller_;
    bool started_ = false;
};

} // namespace qx5
