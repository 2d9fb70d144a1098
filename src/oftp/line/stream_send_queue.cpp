/*
 * Puts a header before each outgoing command and writes the commands to the stream, several DATA
 * blocks to a write where they wait together. Queue appends a framed block; Flush copies blocks
 * into outgoing_ through TakeNextWrite and writes until everything is sent, the stream is full or
 * an error comes. Once the stream is full, Flush does nothing until Writable is called. The mutex
 * guards the queue and its counters, while the atomic pending_ spares Flush the lock when nothing
 * waits.
 */
#include "oftp/line/stream_send_queue.h"

namespace qx5 {
namespace {

bool IsData(const DataBlock& block) {
    return block.dataLength > 0 && block.Data()[0] == 'D';
}

} // namespace

bool StreamSendQueue::Queue(PooledBlock block, std::uint16_t size) {
    const bool gathering = gatheringThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    block->dataLength = size;
    const std::size_t total = size + kHeaderSize;
    // The header is written into the block itself, right before the command, so the offset must
    // leave kHeaderSize bytes free there.
    std::uint8_t* header = block->area.data() + block->offset - kHeaderSize;
    header[0] = 0x10;
    // The total counts the header and is stored big-endian: a command of 1000 bytes with a 4-byte
    // header gives 1004, or 00 03 EC.
    header[1] = static_cast<std::uint8_t>(total >> 16);
    header[2] = static_cast<std::uint8_t>(total >> 8);
    header[3] = static_cast<std::uint8_t>(total);
    // Determined before the block is moved into the queue, after which it can no longer be read
    // here.
    const bool data = IsData(*block);
    const std::lock_guard lock(mutex_);
    queued_.push_back(std::move(block));
    queuedBytes_ += total;
    pending_.store(true, std::memory_order_release);
    // False only while the gathering thread queues DATA and less than kGatherBytes waits; another
    // kind of command, another thread or a full batch gives true.
    return !gathering || !data || queuedBytes_ >= kGatherBytes;
}

// Needs the mutex held and outgoing_ sent to its end, since it starts by discarding what is there.
bool StreamSendQueue::TakeNextWrite() {
    outgoing_.clear();
    outgoingSent_ = 0;
    while (!queued_.empty()) {
        PooledBlock& block = queued_.front();
        const bool data = IsData(*block);
        // The command after DATA blocks (an EFID after a file's last block) joins them: the partner answers it, and
        // a write of its own would wake the partner twice.
        if (!outgoing_.empty() && outgoing_.size() >= kGatherBytes)
            break;
        // The size was tested before this frame is added, so a write may exceed kGatherBytes by
        // part of its last frame.
        const std::size_t total = block->dataLength + kHeaderSize;
        const auto frame = std::span<const std::uint8_t>(block->area).subspan(block->offset - kHeaderSize, total);
        outgoing_.insert(outgoing_.end(), frame.begin(), frame.end());
        queuedBytes_ -= total;
        queued_.pop_front();
        if (!data)
            break;
    }
    return !outgoing_.empty();
}

StreamSendQueue::Flushed StreamSendQueue::Flush(const WriteBytes& write) {
    if (!pending_.load(std::memory_order_acquire))
        return {};
    for (;;) {
        std::span<const std::uint8_t> pending;
        {
            const std::lock_guard lock(mutex_);
            if (full_)
                return {};
            if (outgoingSent_ == outgoing_.size() && !TakeNextWrite()) {
                // Cleared under the same lock under which Queue sets it, so a block queued at this
                // moment cannot lose its flag.
                pending_.store(false, std::memory_order_relaxed);
                return {};
            }
            pending = std::span<const std::uint8_t>(outgoing_).subspan(outgoingSent_);
        }
        // Written outside the lock: only the line's own thread writes, and others may queue meanwhile.
        const SocketTransfer sent = write(pending);
        if (sent.WouldBlock()) {
            const std::lock_guard lock(mutex_);
            full_ = true;
            return {.full = true};
        }
        if (sent.error != 0)
            return {.error = sent.error};
        const std::lock_guard lock(mutex_);
        // A partial write is carried on in the next round: after 3000 of 5000 bytes the span
        // starts at 3000.
        outgoingSent_ += sent.bytes;
    }
}

void StreamSendQueue::Writable() {
    const std::lock_guard lock(mutex_);
    full_ = false;
}

bool StreamSendQueue::Full() const {
    const std::lock_guard lock(mutex_);
    return full_;
}

bool StreamSendQueue::Empty() const {
    const std::lock_guard lock(mutex_);
    return queued_.empty() && outgoingSent_ == outgoing_.size();
}

void StreamSendQueue::Clear() {
    // Declared outside the locked scope, so that the blocks are let go only after the mutex is
    // released.
    std::deque<PooledBlock> unsent;
    {
        const std::lock_guard lock(mutex_);
        unsent.swap(queued_);
        queuedBytes_ = 0;
        pending_.store(false, std::memory_order_relaxed);
        outgoing_.clear();
        outgoingSent_ = 0;
    }
}

} // namespace qx5
