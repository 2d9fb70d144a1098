#pragma once

#include "common/transfer/transport.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/file_transfer.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/protocol/machine_link.h"
#include "oftp/protocol/oftp_security.h"
#include "oftp/protocol/receipt_exchange.h"
#include "oftp/protocol/secure_authentication.h"
#include "oftp/protocol/start_negotiation.h"
#include "oftp/protocol/timeout_timer.h"

#include <memory>

namespace qx5 {

/// The protocol machine of one OFTP session over one line (RFC 5024, section 9; RFC 2204, section 9). It never waits:
/// each `Handle` runs the current state once, with at most one line step and one command, and returns an
/// indication. It needs no socket and no real time: the line and the clock are all it touches.
///
/// It conducts; what a phase keeps and decides belongs to the phase: the start's negotiation, the secure
/// authentication, the file of the moment with its credit window, and the receipt of the moment.
class OdetteObj {
public:
    using SsidCheck = oftp::SsidCheck;

    /// The initiator; `check` judges the responder's SSID once it fits the terms.
    static std::unique_ptr<OdetteObj> InitActive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps,
                                                 AnsiString ownPassword, const oftp::OwnTerms& terms = {},
                                                 SsidCheck check = {});
    static std::unique_ptr<OdetteObj> InitPassive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps);

    oftp::Indication Handle(oftp::Request request);

    /// Splits an Odette ID into ICD, organisation code and sub-address, each without trailing spaces.
    struct IdParts {
        AnsiString icd, code, subAddress;
    };
    static IdParts EvaluateId(AnsiView id);

    /// The negotiated level, once the start is agreed.
    bool Started() const { return started_; }
    /// Whether the partner has proved who it is: its SSID and password were accepted, and the secure authentication
    /// that the two sides agreed on has passed. It stays true once set.
    bool Authenticated() const { return authentication_.Authenticated(); }
    /// What the partner proposed and, once started, what both agreed on.
    const oftp::Agreement& Agreed() const { return agreed_; }
    const oftp::OwnTerms& Terms() const { return start_.Terms(); }
    /// Why the session ends, as far as it has.
    const oftp::SessionEnd& Ending() const { return end_; }
    /// Seconds since the protocol's time-out ran out, 0 while it has not; any thread.
    int SecondsTimedOut() const { return timer_.TimedOut(); }
    /// The session waits on purpose, for a refused caller's delay, say: the time-out starts anew with `seconds`.
    void RestartTimeOut(int seconds) { timer_.Start(seconds); }

private:
    /// The primitives that the states are written in (RFC 5024, 9.2); `Handle` turns the typed ones into these.
    enum class UserIn {
        f_connect_rs,
        f_release_rq,
        f_start_file_rq,
        f_start_file_rs,
        f_set_credit_rq,
        f_data_rq,
        f_close_file_rq,
        f_close_file_rs,
        f_cd_rq,
        f_eerp_rq,
        f_nerp_rq,
        f_none
    };
    enum class UserOut {
        f_connect_ind,
        f_connect_cf,
        f_abort_ind,
        f_start_file_ind,
        f_start_file_cf,
        f_data_ind,
        f_close_file_ind,
        f_close_file_cf,
        f_eerp_ind,
        f_nerp_ind,
        f_cd_ind,
        f_busy,
        f_ready,
        f_receipt_sent
    };

    enum class State {
        IDLE,
        A_NC_ONLY,
        A_WF_CONRS,
        I_WF_NC,
        I_WF_RM,
        I_WF_SSID,
        I_WF_ND,
        WF_NDISC,
        AUTHENTICATING, ///< the secure authentication runs, before the file phase
        IDLESP,
        WFRTR,
        OPOP,
        OPO,
        OPOWFC,
        CLOP,
        IDLELI,
        IDLELICD,
        OPIP,
        OPI,
        OPINC,
        CLIP,
        WFCD,
        ERSTWFCD,
        SFSTWFCD,
        NRSTWFCD
    };
    using Received = oftp::MachineLink::Received;

    OdetteObj(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps, bool caller);

    /// Takes what the request carries into the current file, receipt or agreement.
    UserIn Take(oftp::Request& request);
    /// One step; a command that breaks its layout ends the session.
    UserOut Run(UserIn request);
    /// What the step's outcome tells the session, with what it carries.
    oftp::Indication Tell(UserOut out);
    /// Takes the session's answer to an offer or an end of file into what the next SFNA or EFNA would say.
    void Answered(const oftp::FileAnswer& answer);
    oftp::FileRefusal Refusal(bool retry = false) const { return {end_.reasonCode, retry, end_.description}; }

    UserOut Step(UserIn request);
    UserOut StartStep(UserIn request);
    UserOut FileStep(UserIn request);
    std::optional<UserOut> UserAbortOrTimeout(UserIn request);
    /// One line step: a command that arrived goes to `onCommand`, whose answer the step tells; without one the step
    /// tells what happened instead, or `idle` when nothing did.
    template <typename OnCommand>
    UserOut WithCommand(UserOut idle, OnCommand&& onCommand) {
        oftp::MachineLink::Arrival arrival = link_.Read();
        if (arrival.heard != oftp::MachineLink::Heard::Command)
            return Unheard(arrival.heard, idle);
        timer_.Start();
        return onCommand(*arrival.command);
    }
    UserOut Unheard(oftp::MachineLink::Heard heard, UserOut idle);

    UserOut AbortConnPassive(AbortReason why, bool connectionAttempt);
    /// A command that found no block free in the line's pool never reaches the partner, who would wait for it in
    /// vain: the session ends as a failure of the line.
    UserOut EndForWantOfBlocks();
    UserOut EndSessionError(const Received& command, std::string text = {});
    UserOut Refuse(AbortReason why, oftp::EsidReason esidReason, std::string text = {});
    void Enter(State state) { state_ = state; }
    bool AtLeast14() const { return agreed_.level >= oftp::kLevel14; }
    UserOut SendReceipt();
    void SendOffer();

    // Start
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
    // End
    UserOut AwaitDisconnectOfCall();
    UserOut AwaitDisconnect();
    // Speaker
    UserOut IdleSpeaker(UserIn request);
    UserOut AwaitRTR();
    UserOut AwaitFileAnswer();
    UserOut FileOpenOut(UserIn request);
    UserOut AwaitCredit();
    UserOut AwaitEndFileAnswer();
    // Listener
    UserOut IdleListener(bool afterOwnCD);
    UserOut OfferReceived(const Received& command);
    UserOut AnswerOffer(UserIn request);
    UserOut FileOpenIn();
    UserOut GrantCredit(UserIn request);
    UserOut AnswerEndFile(UserIn request);
    UserOut AwaitCD(UserIn request);
    UserOut AwaitCDThen(State next);

    oftp::MachineLink link_;
    oftp::StartNegotiation start_;
    oftp::SecureAuthentication authentication_;
    oftp::FileTransfer file_;
    oftp::ReceiptExchange receipt_;
    oftp::Agreement agreed_;
    oftp::SessionEnd end_;
    TTimeoutTimer timer_;
    State state_;
    const bool caller_;
    int discTimer_ = 0;
    bool connected_ = false;
    bool started_ = false;
};

} // namespace qx5
