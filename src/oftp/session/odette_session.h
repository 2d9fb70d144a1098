#pragma once

#include "channels/abstract_handler.h"
#include "foundation/buffered_streams.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/eerp/received_files.h"
#include "jobs/files/file_coder.h"
#include "oftp/files/restart_files.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/odette_machine.h"
#include "oftp/session/caller_check.h"
#include "oftp/session/file_in_hand.h"
#include "oftp/session/file_receiver.h"
#include "oftp/session/file_sender.h"
#include "oftp/session/group_file_list.h"
#include "oftp/session/oftp_security_provider.h"
#include "oftp/session/session_partner.h"
#include "oftp/session/session_receipts.h"
#include "oftp/session/session_report.h"
#include "platform/claim_table.h"
#include "platform/crypto.h"
#include "platform/file_stream.h"

#include <atomic>
#include <memory>
#include <optional>

namespace qx5 {

class TOdetJob;

/// The steps of one OFTP session: the start, sending, receiving and the end. Its collaborators own their state: the
/// partner and who a caller is (`SessionPartner`, `CallerCheck`), the file in hand (`FileSender`, `FileReceiver`),
/// the receipts (`SessionReceipts`) and the report of how it went (`SessionReport`). `TOdetteUser` drives it, on
/// the line thread only.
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
    enum class StepId {
        WaitConActive,
        Idle,
        IdleSpeaker,
        WaitFileOpen,
        SendData,
        WaitDataContinue,
        WaitCloseFile,
        WaitRTR,
        IdleListener,
        ReceiveData,
        WaitDisconnect,
        WaitDiscFailure,
        RefusalDelayed
    };

    ConnectionId Conn() const { return line_.connId; }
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
    bool RefuseCaller(const CallerLookup& found);
    /// The ESID of a refused login goes out once the caller's address has waited its time for it.
    void RefusalDelayed();
    void CollectOutgoingFiles();
    void WaitDisconnect();
    void WaitDiscFailure();
    /// The abort that `RequestAbort` asked for: the reception is parked and the partner told why.
    void AbortOnRequest();
    void HandOverReceivedFiles(bool fallback);
    void Release(oftp::EsidReason reason, std::string description, std::optional<AbortReason> why = {});

    // Sending
    void IdleSpeaker();
    void WaitFileOpen();
    void SendData();
    void WaitDataContinue();
    void WaitCloseFile();
    void SendFailed(bool closeFile);
    /// What the sender uses of the session now, and what it learnt of the partner at the start.
    FileSender::Parts SenderParts();
    FileSender::Terms SenderTerms() const;

    // Receiving
    void IdleListener();
    void ReceiveData();
    void EndOfFile();
    /// What the receiver uses of the session now.
    FileReceiver::Parts ReceiverParts() const;
    /// Parks the partial file for a restart when that was agreed, else deletes it.
    void AbortReception();

    // Receipts
    /// What the receipts use of the session now.
    SessionReceipts::Parts ReceiptParts();
    /// Sends the next receipt owed; true when none is.
    bool SendAllEerp();
    void WaitRTR();

    // Report
    /// Reports why the session ended, once, for people, the protocol and the error mails.
    void ErrorOut(bool isIdleListener);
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
    std::function<void(const oftp::SessionEnd&)> reportEnd_; ///< for the receipts
    StepId doServer_;

    Path outDir_;
    bool isActiveCall_ = false;
    bool noPartner_ = false; ///< the job's partner was deleted: no call is made
    bool isReceiving_ = false;
    bool forceCD_ = false;
    bool cdReceived_ = false;
    std::atomic<bool> isDeallocating_{false}; ///< read by the watchdog on the manager thread
    std::atomic<bool> abortRequested_{false}; ///< any thread may ask; the line thread takes it

    FileInHand file_; ///< offered, sent or received
    FileReceiver receiver_{line_, groupList_, file_};
    FileSender sender_{line_, groupList_, file_, partner_.Record()};
    bool cdRequired_ = false; ///< the turn goes to the partner after the file
};

} // namespace qx5
