/*
 * Builds a lock from a flag and an owner id, both guarded by a mutex that is held only briefly.
 * Waiters sleep on the condition variable until the flag clears.
 */
#include "channels/channel_lock.h"

#include <stdexcept>

namespace qx5 {

void ChannelLock::lock() {
    std::unique_lock guard(mutex_);
    RefuseReentry();
    freed_.wait(guard, [this] { return !held_; });
    TakeLocked();
}

bool ChannelLock::LockUnlessStopped(const std::stop_token& stop) {
    std::unique_lock guard(mutex_);
    RefuseReentry();
    // The wait returns the predicate's value, so a free lock is taken even after a stop request.
    if (!freed_.wait(guard, stop, [this] { return !held_; }))
        return false;
    TakeLocked();
    return true;
}

void ChannelLock::unlock() {
    {
        const std::lock_guard guard(mutex_);
        held_ = false;
        holder_ = std::thread::id();
    }
    // Every waiter wakes and tests `held_` again; one takes the lock, the others sleep on.
    freed_.notify_all();
}

void ChannelLock::RefuseReentry() const {
    // A fault of the call path, which would otherwise hang the program for good.
    if (held_ && holder_ == std::this_thread::get_id())
        throw std::logic_error("the channel lock is already held by this thread");
}

void ChannelLock::TakeLocked() {
    held_ = true;
    holder_ = std::this_thread::get_id();
}

ChannelLockHeld::ChannelLockHeld(const std::unique_lock<ChannelLock>& held) {
    if (!held.owns_lock())
        throw std::logic_error("a step that needs the channel lock is called without it");
}

} // namespace qx5
