/*
 * Manages a line's block pool and passes aborts and timer turns on to its session, if one is
 * attached. `GetMem` wraps a free block in a `PooledBlock`, whose `Reset` returns it through
 * `FreeData`. The free list, the marks and the counter change together under `poolMutex_`; the
 * counter is atomic so that it can be read without the lock.
 */
#include "oftp/line/abstract_oftp_line.h"

#include "common/events/odette_interface.h"
#include "platform/network_info.h"

#include <cerrno>

#include <memory>
#include <utility>

namespace qx5 {

L3AbstractOFTPLine::L3AbstractOFTPLine(NetWorkParams own, NetWorkParams partner, TOFTPParams params)
    : ownParams_(std::move(own)), partnerParams_(std::move(partner)), oftpParams_(std::move(params)) {
    ResetPool(0);
}

L3AbstractOFTPLine::~L3AbstractOFTPLine() {
    DetachSession();
}

void L3AbstractOFTPLine::AbortConnection() {
    if (auto* session = Session())
        session->Shutdown();
}

// `cutOff_` is set on the first overdue turn, so `CutOffCaller` runs once however often the timer
// calls.
void L3AbstractOFTPLine::TimerProc() {
    // The caller keeps its place until the line is gone, so that a line that is still ending holds no thread beyond
    // the places.
    if (LoginOverdue() && !std::exchange(cutOff_, true))
        CutOffCaller();
    if (auto* session = Session())
        session->TimerProc();
}

void L3AbstractOFTPLine::ResetPool(std::size_t sendOffset) {
    std::lock_guard lock(poolMutex_);
    sendOffset_ = sendOffset;
    for (std::size_t i = 0; i < made_; ++i) {
        DataBlock& block = Block(i);
        block.inUse = false;
        block.dataLength = 0;
        block.offset = sendOffset;
    }
    for (std::size_t i = 0; i < kPoolSize; ++i) {
        // Block 1 is taken first.
        free_[i] = static_cast<std::uint8_t>(kPoolSize - 1 - i);
    }
    freeCount_ = kPoolSize;
    inUse_.store(0, std::memory_order_release);
}

DataBlock* L3AbstractOFTPLine::TakeBlock() {
    {
        std::lock_guard lock(poolMutex_);
        if (freeCount_ > 0) {
            const std::size_t index = free_[--freeCount_];
            // `Block` may only reach blocks already made, so all up to `index` are made first;
            // index 0 gets number 1.
            for (; made_ <= index; ++made_)
                std::construct_at(Place(made_))->number = static_cast<std::uint8_t>(made_ + 1);
            DataBlock& block = Block(index);
            block.inUse = true;
            inUse_.fetch_add(1, std::memory_order_release);
            block.offset = sendOffset_;
            block.dataLength = 0;
            return &block;
        }
    }
    // The pool's lock is released by now, so the message does not hold up threads that give blocks
    // back.
    OdetteInterface().ScreenWriteLn(ConnId(), "Memory Error!");
    return nullptr;
}

PooledBlock L3AbstractOFTPLine::GetMem() {
    DataBlock* block = TakeBlock();
    return block ? PooledBlock(*this, *block) : PooledBlock();
}

void PooledBlock::Reset() {
    if (block_)
        line_->FreeData(*std::exchange(block_, nullptr));
}

void L3AbstractOFTPLine::FreeData(DataBlock& block) {
    std::lock_guard lock(poolMutex_);
    // A block already marked free is ignored; otherwise its index would be on the free list twice
    // and go to two holders.
    if (std::exchange(block.inUse, false)) {
        free_[freeCount_++] = static_cast<std::uint8_t>(&block - &Block(0));
        inUse_.fetch_sub(1, std::memory_order_release);
    }
}

void L3AbstractOFTPLine::RanOutOfBlocks() {
    Fail(SocketErrorFromErrno(ENOBUFS));
}

} // namespace qx5
