#pragma once

#include "oftp/protocol/end_of_session.h"

namespace qx5::oftp {

/// One file on its way, in either direction: from its offer to the answer to its end (RFC 5024, 9.3 and 9.4, the
/// states between SFID and EFPA or EFNA). It keeps the offer and the end, the answers to both, the restart position,
/// the credit window and the DATA block in hand. The file phase hands a file to it and takes the turn back once the
/// file is answered.
class FileTransfer {
public:
    /// Where the file phase goes once the file is answered.
    enum class After {
        Speak,  ///< this side speaks on
        Listen, ///< the partner speaks
        AwaitCD ///< the partner was given the turn and its CD is due
    };

    explicit FileTransfer(MachineParts parts) : parts_(parts) {}

    // What the session's requests carry
    void Offer(const FileOffer& offer);
    void Answer(const FileAnswer& answer);
    void Hold(PooledBlock block, std::size_t size);
    void Close(const FileEnd& end) { end_ = end; }
    /// The session's answer to the end of a received file.
    void Ended(bool accepted, bool changeDirection);
    /// The file phase begins: no file was offered.
    void Forget() { offer_ = {}; }

    // What the machine tells of the file
    const FileOffer& TheOffer() const { return offer_; }
    const FileEnd& TheEnd() const { return end_; }
    FileAnswer StartAnswer() const;
    FileAnswer EndAnswer() const;
    /// Whether the turn changes with the end of the file.
    bool ChangeDirection() const { return cdRequired_; }
    /// The window is used up: the partner waits for credit.
    bool CreditRequired() const { return creditRequired_; }
    /// The received block, for the session, or the one to send, for the line.
    PooledBlock TakeHeld();
    /// A block that nobody took goes back to its pool.
    void Drop() { data_.Reset(); }

    /// The speaker offers the file that the session asked for.
    void SendOffer();
    /// The listener takes the partner's offer; one that this side may not take ends the session.
    UserOut Offered(const Received& command);
    /// Whether the file is on its way; once answered, `Next` says whose turn it is.
    bool Running() const { return stage_ != Stage::None; }
    After Next() const { return after_; }
    UserOut Step(UserIn request);

private:
    enum class Stage { None, OPOP, OPO, OPOWFC, CLOP, OPIP, OPI, OPINC, CLIP };

    void Enter(Stage stage) { stage_ = stage; }
    void Done(After after) {
        stage_ = Stage::None;
        after_ = after;
    }
    char Level() const { return parts_.agreed.level; }
    void OpenWindow();
    /// One DATA command went or came; true when the window is used up with it.
    bool Spend();

    // Sending
    UserOut AwaitFileAnswer();
    UserOut FileOpenOut(UserIn request);
    UserOut AwaitCredit();
    UserOut AwaitEndFileAnswer();
    // Receiving
    UserOut AnswerOffer(UserIn request);
    UserOut FileOpenIn();
    UserOut GrantCredit(UserIn request);
    UserOut AnswerEndFile(UserIn request);

    MachineParts parts_;
    FileOffer offer_;
    FileEnd end_;
    bool startFile_ = false;
    bool answerRetry_ = false;
    bool transferSuccess_ = false;
    bool cdRequired_ = false;
    int credit_ = 0; ///< credit left in the window
    bool creditRequired_ = false;
    PooledBlock data_; ///< to send (the line takes it) or received (the session takes it)
    std::size_t dataSize_ = 0;
    Stage stage_ = Stage::None;
    After after_ = After::Speak;
};

} // namespace qx5::oftp
