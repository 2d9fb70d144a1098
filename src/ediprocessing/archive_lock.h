#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace qx5 {

/// The lock of the message archive (`TMessageArchive`), which the inbox, the outbox and the archive list share. It is
/// plain, not re-entrant: a thread that takes it twice gets a `std::logic_error` instead of a deadlock. Its lock order
/// is written at `TMessageArchive`.
class ArchiveLock {
public:
    void lock();
    [[nodiscard]] bool try_lock();
    void unlock();

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> holder_; ///< only to refuse a second taking by the same thread
};

/// Shows that the caller holds the archive's lock. It is made only from a guard of an `ArchiveLock`, so a step that
/// takes one cannot be called from outside that lock, nor with another lock held in its place.
class ArchiveLockHeld {
public:
    ArchiveLockHeld(const std::lock_guard<ArchiveLock>& /*held*/) noexcept {} // NOLINT(*-explicit-*)
    /// Throws `std::logic_error` for a guard that does not hold its lock.
    ArchiveLockHeld(const std::unique_lock<ArchiveLock>& held); // NOLINT(*-explicit-*)
};

} // namespace qx5
