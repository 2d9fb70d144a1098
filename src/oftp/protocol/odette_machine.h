#pragma once

#include "common/errors/error_types.h"
#include "common/transfer/transport.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/oftp_commands.h"
#include "oftp/protocol/oftp_security.h"
#include "oftp/protocol/reason_codes.h"
#include "oftp/protocol/timeout_timer.h"

#include <functional>
#include <memory>
#include <utility>

namespace qx5 {

/// What a session asks of the protocol machine.
enum class UserIn {
    f_connect_rq,
    f_connect_rs,
    f_abort_rq,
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

/// What the machine tells the session after each step.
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
    f_busy,  ///< waiting for the partner
    f_ready, ///< the next request may come
    f_call_ind
};

/// The protocol machine of one OFTP session over one line (RFC 5024, section 9; RFC 2204, section 9). It never waits:
/// each `Handle` runs the current state once, with at most one line step and one command, and returns an
/// indication. It needs no socket and no real time: the line and the clock are all it touches.
///
/// The session fills the fields that a request sends before it asks, and reads those that an indication names.
class OdetteObj {
public:
    /// The session's check of the responder's SSID: `Normal` when the ID and password are right, else the ESID reason.
    using VerifySSIDFunc = std::function<oftp::EsidReason(AbortReason& reason, std::string& errorText)>;

    static std::unique_ptr<OdetteObj> InitActive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps,
                                                 AnsiString ownPassword);
    static std::unique_ptr<OdetteObj> InitPassive(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps);

    UserOut Handle(UserIn request);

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
    const TTimeoutTimer& Time() const { return timer_; }
    TTimeoutTimer& Time() { return timer_; }

    // Own capabilities; a responder's session sets level, negotiability, buffer, credit and password before it answers.
    bool cCapCompression = false;
    bool cCapRestart = false;
    char cCapMode = 'B';
    int cBufSize = 2048;
    int cWindow = 15;
    char cProtocolLevel = oftp::kLevel12;
    bool cProtNegotiable = false;
    bool cAuthentication = false;

    // Negotiated
    int vBufSize = 0;
    char vProtVersion = oftp::kLevel12;
    bool vAuthentication = false;
    bool vCompression = false;
    bool vRestart = false;
    int vWindow = 0;
    bool vCaller = false;
    char vNegotCaps = 'B'; ///< what this side may do
    AnsiString vPsw1;      ///< own password
    AnsiString vPsw2;      ///< the partner's
    AnsiString vId;        ///< the partner's Odette ID
    int cdtce = 0;         ///< credit left in the window

    // The current file and receipt
    oftp::FileOffer offer;
    oftp::FileEnd fileEnd;
    oftp::Receipt receipt;
    bool signReceipt = false; ///< the receipt to send must be signed (OFTP 2)
    bool transferSuccess = false;
    bool startFile = false;
    bool creditRequired = false;
    bool cdRequired = false;
    bool answerRetry = false;
    /// The DATA block to send (the line takes it), or the one received (the session frees it).
    DataBlock* currData = nullptr;
    std::size_t currDataSize = 0;

    // Why it ends
    AbortReason reason = AbortReason::noAbort;
    int reasonCode = 0;
    std::string description; ///< UTF-8, of the ESID, SFNA, EFNA or NERP sent or received
    std::string errorText;

    VerifySSIDFunc verifySSID;
    /// Signs and checks OFTP 2 receipts, and makes and opens the challenges of secure authentication
    /// (`cAuthentication`); without it, a session that has agreed on secure authentication ends in the handshake.
    IOftpSecurity* security = nullptr;

private:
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

    /// A received command, given back to the line unless the session takes it.
    class Received {
    public:
        Received(L3AbstractOFTPLine& line, DataBlock* block) : line_(line), block_(block) {}
        Received(const Received&) = delete;
        Received& operator=(const Received&) = delete;
        ~Received() {
            if (block_)
                line_.FreeData(*block_);
        }
        oftp::Command Data() const { return block_ ? block_->Data() : oftp::Command{}; }
        char Id() const { return Data().empty() ? '\0' : static_cast<char>(Data()[0]); }
        DataBlock* Release() { return std::exchange(block_, nullptr); }

    private:
        L3AbstractOFTPLine& line_;
        DataBlock* block_;
    };

    OdetteObj(L3AbstractOFTPLine& line, AnsiString ownId, const TOdetCaps& caps);

    UserOut Step(UserIn request);
    UserOut StartStep(UserIn request);
    UserOut FileStep(UserIn request);
    std::optional<UserOut> UserAbortOrTimeout(UserIn request);
    /// One line step; a received command, or none with `indication` set for what happened instead.
    std::unique_ptr<Received> ReadCommand(UserOut& indication);
    bool LineFailed() const { return line_.lastError != 0 || line_.fatalError; }

    UserOut AbortConnPassive(AbortReason why, bool connectionAttempt);
    /// A command that found no block free in the line's pool never reaches the partner, who would wait for it in
    /// vain: the session ends as a failure of the line.
    UserOut EndForWantOfBlocks();
    UserOut EndSessionError(const Received& command, std::string text = {});
    UserOut Refuse(AbortReason why, oftp::EsidReason esidReason, std::string text = {});
    void Enter(State state) { state_ = state; }
    void EnterFilePhase();
    bool AtLeast14() const { return vProtVersion >= oftp::kLevel14; }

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
