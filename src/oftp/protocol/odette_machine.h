#pragma once

#include "common/errors/error_types.h"
#include "common/transfer/transport.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/protocol/oftp_commands.h"
#include "oftp/protocol/oftp_security.h"
#include "oftp/protocol/reason_codes.h"
#include "oftp/protocol/timeout_timer.h"

#include <functional>
#include <memory>
#include <utility>

namespace qx5 {

/// The protocol machine of one OFTP session over one line (RFC 5024, section 9; RFC 2204, section 9). It never waits:
/// each `Handle` runs the current state once, with at most one line step and one command, and returns an
/// indication. It needs no socket and no real time: the line and the clock are all it touches.
class OdetteObj {
public:
    using SsidCheck = std::function<oftp::SsidVerdict(const oftp::Agreement& answer)>;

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
    bool Authenticated() const { return authenticated_; }
    /// What the partner proposed and, once started, what both agreed on.
    const oftp::Agreement& Agreed() const { return agreed_; }
    const oftp::OwnTerms& Terms() const { return terms_; }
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
        NRSTWFCD,
        WF_AUCH, ///< secure authentication: the partner's challenge is due
        WF_SECD, ///< the partner's request to be challenged is due
        WF_AURP  ///< the partner's answer to our challenge is due
    };

    /// A received command, in its block, which goes back to the pool unless the session takes it.
    class Received {
    public:
        explicit Received(PooledBlock block) : block_(std::move(block)) {}
        oftp::Command Data() const { return block_ ? block_->Data() : oftp::Command{}; }
        char Id() const { return Data().empty() ? '\0' : static_cast<char>(Data()[0]); }
        PooledBlock Release() { return std::move(block_); }
        /// Gives the block back to the pool before the step sends, when what it needs of the command is read.
        void Free() { block_.Reset(); }

    private:
        PooledBlock block_;
    };
    /// What one line step brought: a command, or none with `instead` set when the line went down or is busy.
    struct Arrival {
        std::optional<Received> command;
        std::optional<UserOut> instead;
    };

    OdetteObj(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps);

    /// Takes what the request carries into the current file, receipt or agreement.
    UserIn Take(oftp::Request& request);
    /// One step; a command that breaks its layout ends the session.
    UserOut Run(UserIn request);
    /// What the step's outcome tells the session, with what it carries.
    oftp::Indication Tell(UserOut out);
    void TakeAnswer(const oftp::FileAnswer& answer);

    UserOut Step(UserIn request);
    UserOut StartStep(UserIn request);
    UserOut FileStep(UserIn request);
    std::optional<UserOut> UserAbortOrTimeout(UserIn request);
    Arrival ReadCommand();
    /// One line step: a command that arrived goes to `onCommand`, whose answer the step tells; without one the step
    /// tells what happened instead, or `idle` when nothing did.
    template <typename OnCommand>
    UserOut WithCommand(UserOut idle, OnCommand&& onCommand) {
        Arrival arrival = ReadCommand();
        if (arrival.command)
            return onCommand(*arrival.command);
        return arrival.instead.value_or(idle);
    }
    bool LineFailed() const { return line_.Outcome().Failed(); }

    UserOut AbortConnPassive(AbortReason why, bool connectionAttempt);
    /// A command that found no block free in the line's pool never reaches the partner, who would wait for it in
    /// vain: the session ends as a failure of the line.
    UserOut EndForWantOfBlocks();
    UserOut EndSessionError(const Received& command, std::string text = {});
    UserOut Refuse(AbortReason why, oftp::EsidReason esidReason, std::string text = {});
    void Enter(State state) { state_ = state; }
    void EnterFilePhase();
    bool AtLeast14() const { return agreed_.level >= oftp::kLevel14; }

    /// False, with the session to end at the close of this step, when the line has no block free.
    bool Send(const std::function<std::size_t(oftp::Room)>& build);
    void SendESID(char level, int reasonCode, std::string_view text);
    void SendSimple(char identifier);
    bool SendReceipt();

    // Start
    UserOut Idle();
    UserOut AwaitInitiatorSSID();
    UserOut AnswerSSID(UserIn request);
    UserOut Dial();
    UserOut AwaitReadyMessage();
    UserOut AwaitResponderSSID();
    /// Judges the responder's SSID: the file phase begins, or the ESID says why not.
    UserOut JudgeAnswer(const oftp::StartSession& answer);
    UserOut AwaitDisconnectOfCall();
    UserOut AwaitDisconnect();
    bool Acceptable(const oftp::StartSession& ssid) const;
    char AgreedLevel(char proposed) const;
    oftp::StartSession OwnSSID(char level, char sendReceive) const;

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
    // Secure authentication, before the file phase
    void StartFilePhase();
    UserOut AwaitChallenge();
    UserOut AwaitSecd();
    UserOut AwaitResponse();

    L3AbstractOFTPLine& line_;
    AnsiString ownId_;
    AnsiString ownPassword_;
    oftp::OwnTerms terms_;
    SsidCheck check_;
    // The own capabilities; a responder's answer may narrow buffer and credit.
    bool capCompression_ = false;
    bool capRestart_ = false;
    char capMode_ = 'B';
    int bufSize_ = 2048;
    int window_ = 15;
    bool caller_ = false;
    bool receiveOnly_ = false; ///< a responder that takes files only, once it has answered
    oftp::Agreement agreed_;
    oftp::SessionEnd end_;
    int credit_ = 0; ///< credit left in the window

    // The current file and receipt
    oftp::FileOffer offer_;
    oftp::FileEnd fileEnd_;
    oftp::Receipt receipt_;
    bool signReceipt_ = false;
    bool signingFailed_ = false;
    bool transferSuccess_ = false;
    bool startFile_ = false;
    bool creditRequired_ = false;
    bool cdRequired_ = false;
    bool answerRetry_ = false;
    PooledBlock currData_; ///< to send (the line takes it) or received (the session takes it)
    std::size_t currDataSize_ = 0;

    TTimeoutTimer timer_;
    State state_;
    int discTimer_ = 0;
    bool connected_ = false;
    bool started_ = false;
    bool authenticated_ = false;
    bool unsent_ = false; ///< a command of this step found no block
    oftp::StartSession proposal_;
};

} // namespace qx5
