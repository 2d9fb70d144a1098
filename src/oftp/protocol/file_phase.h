#pragma once

#include "oftp/protocol/end_of_session.h"
#include "oftp/protocol/file_transfer.h"
#include "oftp/protocol/receipt_exchange.h"

namespace qx5 {
class IOftpSecurity;
}

namespace qx5::oftp {

/// The file phase of a session (RFC 5024, 9.3 and 9.4): the speaker offers, sends and closes files and sends
/// receipts, the listener answers them, and the turn changes with CD. It keeps its own state, the file of the moment
/// and the receipt of the moment; the session's end goes through the parts it steps with.
class FilePhase {
public:
    explicit FilePhase(MachineParts parts) : parts_(parts) {}

    /// The start is agreed: the initiator speaks first. `security` signs and checks receipts.
    void Begin(bool speaker, IOftpSecurity* security);

    /// Takes what a request of the file phase carries.
    UserIn Take(const StartFileRequest& request);
    UserIn Take(const StartFileResponse& response);
    UserIn Take(DataRequest& request);
    UserIn Take(const CloseFileRequest& request);
    UserIn Take(const CloseFileResponse& response);
    UserIn Take(const ReceiptRequest& request);
    /// What a step of the file phase came to, with what it carries; none for the indications of other phases.
    std::optional<Indication> Tell(UserOut out);
    /// A DATA block that no state took goes back to the pool.
    void Drop() { file_.Drop(); }

    UserOut Step(UserIn request);

private:
    enum class State {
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

    void Enter(State state) { state_ = state; }
    char Level() const { return parts_.agreed.level; }
    bool AtLeast14() const { return Level() >= kLevel14; }
    SessionEnd& Record() { return parts_.ending.Record(); }
    /// Keeps the reason of an SFNA or EFNA, sent or received, in the session's end record.
    void Note(const FileRefusal& refusal);
    FileRefusal Refusal(bool retry = false) const;
    UserOut SendReceipt();
    void SendOffer();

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

    MachineParts parts_;
    IOftpSecurity* security_ = nullptr;
    FileTransfer file_;
    ReceiptExchange receipt_;
    State state_ = State::IDLELI;
};

} // namespace qx5::oftp
