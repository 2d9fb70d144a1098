#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qx5 {

/// The lock around the channel table, the handler list and the steps of lines and listeners. It is not re-entrant:
/// a thread that takes it twice gets a `std::logic_error` instead of a deadlock.
///
/// Lock order, outermost first:
///  1. this lock;
///  2. a handler's own locks (its listener state, its lists of listeners and connections, a caller admission);
///  3. leaves that call nothing while held: the job list, the manager's list of released lines, message queues.
/// Nobody takes a lock of an earlier rank while holding one of a later rank.
///
/// Whoever holds this lock may stop a listener and wait for the listener's thread to end, so a listener thread waits
/// for it with `LockUnlessStopped` and gives its call up when it is asked to stop. Nobody waits for a line's thread
/// while holding it: lines take it from their own threads.
class ChannelLock {
public:
    void lock();
    [[nodiscard]] bool try_lock();
    void unlock();
    /// Waits for the lock until `stop` is requested; false, without the lock, once it is.
    [[nodiscard]] bool LockUnlessStopped(const std::stop_token& stop);
    /// True on the thread that holds the lock.
    [[nodiscard]] bool HeldByThisThread() const { return owner_.load() == std::this_thread::get_id(); }

private:
    void TakeLocked(); ///< with `mutex_` held and the lock free

    std::mutex mutex_;
    std::condition_variable_any freed_;
    bool held_ = false;                    // under mutex_
    std::atomic<std::thread::id> owner_{}; // the holder, or no thread
};

} // namespace qx5
