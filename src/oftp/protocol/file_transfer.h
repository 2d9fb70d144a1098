#pragma once

#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"

namespace qx5::oftp {

/// The file that the machine carries at the moment, in either direction: its offer and end, the answers to both,
/// the restart position, the credit window, and the DATA block in hand.
class FileTransfer {
public:
    // The offer
    /// The speaker offers a file; the end of the last one is forgotten.
    void Offer(const FileOffer& offer);
    /// The listener was offered one.
    void Offered(const FileOffer& offer) { offer_ = offer; }
    const FileOffer& TheOffer() const { return offer_; }
    /// The partner accepts the offer from `count` on, which may not lie beyond the offered restart position.
    bool Accepted(std::int64_t count);
    /// The partner refuses the offer.
    void Refused(bool retry);
    /// The session answers the offer it was told of.
    void Answer(const FileAnswer& answer);
    bool StartAccepted() const { return startFile_; }
    bool AnswerRetry() const { return answerRetry_; }
    FileAnswer StartAnswer(const FileRefusal& refusal) const {
        return {startFile_, offer_.restartPos, startFile_ ? FileRefusal{} : refusal};
    }

    // The end
    void Close(const FileEnd& end) { end_ = end; }
    const FileEnd& TheEnd() const { return end_; }
    /// The partner took the file, and may ask for the turn, or did not.
    void Ended(bool accepted, bool changeDirection = false);
    bool Succeeded() const { return transferSuccess_; }
    /// Whether a change of direction was asked for with the end of the file; asking once forgets it.
    bool ChangeDirection() const { return cdRequired_; }
    bool TakeChangeDirection() { return std::exchange(cdRequired_, false); }
    FileAnswer EndAnswer(const FileRefusal& refusal) const {
        return {transferSuccess_, 0, transferSuccess_ ? FileRefusal{} : refusal};
    }

    // The credit window
    void OpenWindow(int credit);
    void CloseWindow() { credit_ = 0; }
    /// One DATA command went or came; true when the window is used up with it.
    bool Spend();
    bool CreditRequired() const { return creditRequired_; }
    void ForgetCredit() { creditRequired_ = false; }

    // The DATA block in hand: to send (the line takes it) or received (the session takes it)
    void Hold(PooledBlock block, std::size_t size);
    bool Holding() const { return static_cast<bool>(data_); }
    std::size_t HeldSize() const { return dataSize_; }
    PooledBlock TakeHeld();
    /// A block that nobody took goes back to its pool.
    void Drop() { data_.Reset(); }

private:
    FileOffer offer_;
    FileEnd end_;
    bool startFile_ = false;
    bool answerRetry_ = false;
    bool transferSuccess_ = false;
    bool cdRequired_ = false;
    int credit_ = 0; ///< credit left in the window
    bool creditRequired_ = false;
    PooledBlock data_;
    std::size_t dataSize_ = 0;
};

} // namespace qx5::oftp
