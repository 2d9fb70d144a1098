#pragma once

#include "platform/stream.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qx5 {

/// Writes what one thread hands over on a thread of its own, in the order handed over, so that the first goes on
/// receiving meanwhile. At most `kMostWaiting` buffers wait; handing over more waits for room. A write that fails
/// ends the writing: what is handed over after it is dropped, and `Drain` reports the failure. The thread begins with
/// the first buffer, so that data that never fills one costs none. One thread hands over, drains and destroys.
class WriteBehind {
public:
    /// Writes one buffer; throws what went wrong.
    using WriteCall = std::function<void(BytesView data)>;
    static constexpr std::size_t kMostWaiting = 4;

    explicit WriteBehind(WriteCall write) : write_(std::move(write)) {}
    /// Writes what waits, as `Drain` does, but keeps a failure to itself.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    /// Hands `data` over to be written, and returns an empty buffer to gather the next in: one that was written
    /// before, so that its room serves again.
    Bytes Write(Bytes data);
    /// Returns once all that was handed over is written; throws the failure of a write that failed, at each call.
    void Drain();
    /// A write has failed; what is handed over is dropped.
    bool Failed() const;

private:
    void Run(const std::stop_token& stop);

    WriteCall write_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Bytes> waiting_; ///< handed over, not yet written
    bool writing_ = false;      ///< a buffer is being written
    std::exception_ptr failure_;
    std::vector<Bytes> written_; ///< emptied, for the next to gather in
    std::jthread thread_;        ///< last: it stops and joins before the rest goes
};

} // namespace qx5
