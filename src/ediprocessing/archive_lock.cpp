/*
 * Pairs a plain mutex with the id of the thread that holds it, which is compared before the mutex
 * is touched. The id is written only while the mutex is held.
 */
#include "ediprocessing/archive_lock.h"

#include <stdexcept>

namespace qx5 {

void ArchiveLock::lock() {
    // A fault of the call path, which would otherwise hang the EDI processing for good.
    if (holder_.load() == std::this_thread::get_id())
        throw std::logic_error("the archive's lock is already held by this thread");
    mutex_.lock();
    holder_.store(std::this_thread::get_id());
}

bool ArchiveLock::try_lock() {
    if (holder_.load() == std::this_thread::get_id())
        throw std::logic_error("the archive's lock is already held by this thread");
    if (!mutex_.try_lock())
        return false;
    holder_.store(std::this_thread::get_id());
    return true;
}

void ArchiveLock::unlock() {
    // Cleared before the release: afterwards another thread may already have stored its own id,
    // which this would wipe out.
    holder_.store(std::thread::id());
    mutex_.unlock();
}

ArchiveLockHeld::ArchiveLockHeld(const std::unique_lock<ArchiveLock>& held) {
    if (!held.owns_lock())
        throw std::logic_error("a step that needs the archive's lock is called without it");
}

} // namespace qx5
