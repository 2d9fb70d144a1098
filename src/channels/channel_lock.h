#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qx5 {

/// The lock around the channel table, the handler list and the steps of lines and listeners. It is not re-entrant:
/// a thread that takes it twice gets a `std::logic_error` instead of a deadlock. No code asks whether it holds it:
/// every call path knows. An entry that takes it and a step that needs it are two functions; the step either takes a
/// `ChannelLockHeld` or says so in its name ("…Locked"), and the handler entries that the manager calls inside it say
/// so where they are declared (`L3AbstractHandler`).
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
    void unlock();
    /// Waits for the lock until `stop` is requested; false, without the lock, once it is.
    [[nodiscard]] bool LockUnlessStopped(const std::stop_token& stop);

private:
    void RefuseReentry() const; ///< with `mutex_` held
    void TakeLocked();          ///< with `mutex_` held and the lock free

    std::mutex mutex_;
    std::condition_variable_any freed_;
    bool held_ = false;      // under mutex_
    std::thread::id holder_; // under mutex_; only to refuse a second taking by the same thread
};

/// Shows that the caller holds the channel lock. It is made only from the guard that holds it, so a function that
/// takes one cannot be called from outside the lock.
class ChannelLockHeld {
public:
    ChannelLockHeld(const std::lock_guard<ChannelLock>& /*held*/) noexcept {} // NOLINT(*-explicit-*)
    /// Throws `std::logic_error` for a guard that does not hold its lock.
    ChannelLockHeld(const std::unique_lock<ChannelLock>& held); // NOLINT(*-explicit-*)
};

} // namespace qx5
