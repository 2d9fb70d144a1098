#include "channels/channel_lock.h"

#include <stdexcept>

namespace qx5 {
namespace {

void RefuseReentry(const ChannelLock& lock) {
    if (lock.HeldByThisThread())
        throw std::logic_error("the channel lock is already held by this thread");
}

} // namespace

void ChannelLock::lock() {
    RefuseReentry(*this);
    std::unique_lock guard(mutex_);
    freed_.wait(guard, [this] { return !held_; });
    TakeLocked();
}

bool ChannelLock::try_lock() {
    RefuseReentry(*this);
    const std::lock_guard guard(mutex_);
    if (held_)
        return false;
    TakeLocked();
    return true;
}

bool ChannelLock::LockUnlessStopped(const std::stop_token& stop) {
    RefuseReentry(*this);
    std::unique_lock guard(mutex_);
    if (!freed_.wait(guard, stop, [this] { return !held_; }))
        return false;
    TakeLocked();
    return true;
}

void ChannelLock::unlock() {
    {
        const std::lock_guard guard(mutex_);
        held_ = false;
        owner_ = std::thread::id();
    }
    freed_.notify_all();
}

void ChannelLock::TakeLocked() {
    held_ = true;
    owner_ = std::this_thread::get_id();
}

} // namespace qx5
