#pragma once

#include "channels/abstract_handler.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/odette_machine.h"
#include "oftp/session/caller_check.h"
#include "oftp/session/group_file_list.h"
#include "oftp/session/session_partner.h"
#include "oftp/session/session_receipts.h"
#include "oftp/session/session_receiving.h"
#include "oftp/session/session_report.h"
#include "oftp/session/session_sending.h"
#include "oftp/session/session_turn.h"

#include <atomic>
#include <memory>

namespace qx5 {

class TOdetJob;

/// One OFTP session, from the start to the end: it identifies the partner, hands the turns to the side that has
/// them and ends the session. Its collaborators own their state: the partner and who a caller is (`SessionPartner`,
/// `CallerCheck`), the speaker's and the listener's turns (`SessionSending`, `SessionReceiving`, with the file in hand
/// in `FileSender` and `FileReceiver`), the receipts (`SessionReceipts`) and the report of how it went
/// (`SessionReport`). `TOdetteUser` drives it, on the line thread only.
class OdetteSession {
public:
    OdetteSession(L3AbstractOFTPLine& line, const TOdetCaps& caps, TMainControl& manager,
                  std::shared_ptr<TOdetJob> job);
    ~OdetteSession();

    /// The current state step, on the line thread; an abort that was asked for goes first.
    void Step();
    /// Asks the line thread to end the session at once (a user abort or a deleted job); any thread.
    void RequestAbort();
    /// Seconds since the protocol's time-out ran out, 0 while it has not; any thread.
    int SecondsTimedOut() const { return od_->SecondsTimedOut(); }
    /// The watchdog gives the line up for `reason`: it is reported and handed to the manager, on the manager thread.
    /// Only a line thread that has ended leaves the session's files to this thread.
    void GiveUp(TTimeoutError reason);
    /// A step failed in a way that no state foresees: the session ends at once, as failed.
    void Fail(const std::exception& error);
    bool Deallocating() const { return isDeallocating_; }

private:
    enum class StepId { WaitConActive, Idle, Speaking, Listening, WaitDisconnect, WaitDiscFailure, LoginHeld };

    ConnectionId Conn() const { return line_.ConnId(); }
    void Run(StepId step);
    const TSpecialFuncs& Funcs() const { return partner_.Funcs(); }
    char Flag(PartnerFlag flag) const { return partner_.Flag(flag); }
    void Deallocate();

    // Start and end
    void WaitConActive();
    void Idle();
    void IdentifyPartner();
    /// Answers the partner's start, once it is known and has its channel, and takes up its files.
    void AnswerPartner(const AnsiString& password);
    /// The ESID of a refused login goes out once the caller's address has waited its time for it.
    void LoginHeld();
    void Held(const CallerCheck::Waited& waited);
    /// Goes where a step of a refusal leads.
    void TurnedAway(const CallerCheck::Waited& waited);
    void WaitDisconnect();
    void WaitDiscFailure();
    /// The abort that `RequestAbort` asked for: the reception is parked and the partner told why.
    void AbortOnRequest();
    void Release(oftp::EsidReason reason, std::string description);

    // Turns
    /// The files to send, once the start is agreed; the first turn is the caller's.
    void BeginTurns();
    /// Goes where a step of a turn leads.
    void Follow(const TurnStep& step);
    /// Whether the partner's record wants the turn back after a file received, with something to send, such as that
    /// file's receipt when it waits to be queued.
    bool WantsTurn(bool receiptWaiting);

    /// Reports why the session ended, once, for people, the protocol and the error mails.
    void ErrorOut(bool isIdleListener, const oftp::SessionEnd& end);

    L3AbstractOFTPLine& line_;
    TMainControl& manager_;
    TOdetCaps caps_;
    std::shared_ptr<TOdetJob> job_;
    std::unique_ptr<OdetteObj> od_;
    SessionReport report_;
    CallerCheck callerCheck_{line_};
    SessionPartner partner_;
    std::unique_ptr<TFileList> ownListOut_;
    TFileList* listOut_ = nullptr;
    TGroupFileList groupList_;
    SessionReceipts receipts_{line_, groupList_};
    ReportEnd reportEnd_; ///< for the receipts
    StepId doServer_;

    Path outDir_;
    bool isActiveCall_ = false;
    bool noPartner_ = false; ///< the job's partner was deleted: no call is made
    bool forceCD_ = false;
    std::atomic<bool> isDeallocating_{false}; ///< read by the watchdog on the manager thread
    std::atomic<bool> abortRequested_{false}; ///< any thread may ask; the line thread takes it

    SessionSending sending_{line_, partner_, groupList_, receipts_, report_, reportEnd_};
    SessionReceiving receiving_{
        line_, partner_, groupList_, receipts_, report_, reportEnd_, [this](bool receiptWaiting) {
            return WantsTurn(receiptWaiting);
        }};
};

} // namespace qx5
