#pragma once

#include "oftp/protocol/end_of_session.h"
#include "oftp/protocol/file_transfer.h"
#include "oftp/protocol/receipt_exchange.h"

namespace qx5 {
class IOftpSecurity;
}

namespace qx5::oftp {

/// The file phase of a session (RFC 5024, 9.3 and 9.4): the speaker offers files and sends receipts, the listener
/// takes them, and the turn changes with CD. It keeps whose turn it is and the receipt of the moment, and hands each
/// file to its `FileTransfer`; the session's end goes through the parts it steps with.
class FilePhase {
public:
    explicit FilePhase(MachineParts parts) : parts_(parts), file_(parts) {}

    /// The start is agreed: the initiator speaks first. `security` signs and checks receipts.
    void Begin(bool speaker, IOftpSecurity* security);

    /// Takes what a request of the file phase carries.
    UserIn Take(const StartFileRequest& request);
    UserIn Take(const StartFileResponse& response);
    UserIn Take(DataRequest& request);
    UserIn Take(const CloseFileRequest& request);
    UserIn Take(const CloseFileResponse& response);
    UserIn Take(const ReceiptRequest& request);
    UserIn Take(const ReceiptResponse&) { return UserIn::f_receipt_rs; }
    /// What a step of the file phase came to, with what it carries; none for the indications of other phases.
    std::optional<Indication> Tell(UserOut out);
    /// A DATA block that no state took goes back to the pool.
    void Drop() { file_.Drop(); }

    UserOut Step(UserIn request);

private:
    /// Whose turn it is while no file is on its way. `RTRDUE`: the listener owes the RTR for a receipt.
    enum class State { IDLESP, WFRTR, IDLELI, IDLELICD, RTRDUE, WFCD, ERSTWFCD, SFSTWFCD, NRSTWFCD };

    void Enter(State state) { state_ = state; }
    char Level() const { return parts_.agreed.level; }
    bool AtLeast14() const { return Level() >= kLevel14; }
    UserOut SendReceipt();
    UserOut SendOffer();

    UserOut IdleSpeaker(UserIn request);
    UserOut AwaitRTR();
    UserOut IdleListener(bool afterOwnCD);
    UserOut AnswerReceipt(UserIn request);
    UserOut AwaitCD(UserIn request);
    UserOut AwaitCDThen(State next);

    MachineParts parts_;
    IOftpSecurity* security_ = nullptr;
    FileTransfer file_;
    ReceiptExchange receipt_;
    State state_ = State::IDLELI;
};

} // namespace qx5::oftp
