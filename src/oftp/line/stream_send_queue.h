#pragma once

#include "oftp/line/abstract_oftp_line.h"
#include "platform/net/tcp_socket.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace qx5 {

/// The commands that a stream line has been handed and that have not yet left, each framed as a Stream Transmission
/// Buffer in its own block. DATA blocks that come together leave in one write, up to `kGatherBytes`, with the command
/// that follows them; any other command goes by itself. A block goes back to the pool once its bytes are taken into the
/// write. For any thread.
class StreamSendQueue {
public:
    static constexpr std::size_t kHeaderSize = 4;
    /// DATA blocks of one step wait for each other up to this many bytes, and go in one write; a socket buffer takes
    /// several times as much.
    static constexpr std::size_t kGatherBytes = 32 * 1024;

    using WriteBytes = std::function<SocketTransfer(std::span<const std::uint8_t>)>;

    /// Puts the stream header in front of the `size` bytes of the command in `block` and queues it. True when it is
    /// to go now: it is no DATA block, it comes from another thread than the gathering one, or enough waits for one
    /// write.
    bool Queue(PooledBlock block, std::uint16_t size);
    /// The DATA blocks that the calling thread queues from now on wait for each other, until `EndGathering`: the line
    /// thread gathers while it runs a session step, so that a window of small blocks costs one write rather than
    /// one for each.
    void BeginGathering() { gatheringThread_ = std::this_thread::get_id(); }
    void EndGathering() { gatheringThread_ = std::thread::id(); }

    struct Flushed {
        bool full = false; ///< the socket took no more: nothing goes until `Writable`
        int error = 0;     ///< of the write that failed
    };
    /// Writes what waits until all has gone, the socket is full or a write fails.
    Flushed Flush(const WriteBytes& write);
    /// The socket may take bytes again.
    void Writable();
    /// The last write would have blocked.
    bool Full() const;
    /// Nothing waits to be written.
    bool Empty() const;
    /// Drops what waits, which will never go: its blocks return to the pool.
    void Clear();

private:
    /// Takes the next write's blocks into `outgoing_`; false when none waits.
    bool TakeNextWrite();

    mutable std::mutex mutex_;
    std::deque<PooledBlock> queued_; ///< handed over, not yet taken into `outgoing_`
    std::size_t queuedBytes_ = 0;    ///< of `queued_`, with their stream headers
    /// The stream bytes of one write, from `outgoingSent_` on still to go: the DATA blocks that came together, or
    /// one other command.
    std::vector<std::uint8_t> outgoing_;
    std::size_t outgoingSent_ = 0;
    bool full_ = false;
    /// Something may wait to be written: set as a block is queued, cleared when a flush finds nothing. Read without
    /// the lock, so that the flush after each session step costs nothing while nothing was queued.
    std::atomic<bool> pending_ = false;
    /// The thread whose DATA blocks wait for each other; none while no thread gathers.
    std::atomic<std::thread::id> gatheringThread_;
};

} // namespace qx5
