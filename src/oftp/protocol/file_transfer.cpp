#include "oftp/protocol/file_transfer.h"

namespace qx5::oftp {

void FileTransfer::Offer(const FileOffer& offer) {
    offer_ = offer;
    end_ = {};
}

bool FileTransfer::Accepted(std::int64_t count) {
    if (count > offer_.restartPos)
        return false;
    offer_.restartPos = count;
    startFile_ = true;
    return true;
}

void FileTransfer::Refused(bool retry) {
    startFile_ = false;
    answerRetry_ = retry;
}

void FileTransfer::Answer(const FileAnswer& answer) {
    offer_.restartPos = answer.restartPos;
    startFile_ = answer.accepted;
    answerRetry_ = answer.refusal.retry;
}

void FileTransfer::Ended(bool accepted, bool changeDirection) {
    transferSuccess_ = accepted;
    cdRequired_ = changeDirection;
}

void FileTransfer::OpenWindow(int credit) {
    credit_ = credit;
    creditRequired_ = false;
}

bool FileTransfer::Spend() {
    creditRequired_ = --credit_ <= 0;
    return creditRequired_;
}

void FileTransfer::Hold(PooledBlock block, std::size_t size) {
    data_ = std::move(block);
    dataSize_ = size;
}

PooledBlock FileTransfer::TakeHeld() {
    dataSize_ = 0;
    return std::move(data_);
}

} // namespace qx5::oftp
