#include "platform/background_syncer.h"

#include "platform/services.h"

#include <algorithm>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace qx5 {

/// A file the syncer may sync. Its fields are guarded by the syncer's mutex; the descriptor is only read.
struct BackgroundSyncer::Target {
    explicit Target(FileDescriptor fd) : fd(std::move(fd)) {}

    const FileDescriptor fd;
    bool waiting = false;   ///< in the syncer's queue
    bool withdrawn = false; ///< its claim was let go
};

BackgroundSyncer::BackgroundSyncer(SyncCall sync) : sync_(std::move(sync)) {
    if (!sync_)
        sync_ = [](int fd) { fdatasync(fd); };
}

BackgroundSyncer::~BackgroundSyncer() {
    {
        const std::lock_guard lock(mutex_);
        waiting_.clear();
    }
    thread_.request_stop();
}

BackgroundSyncer::Claim BackgroundSyncer::Take(int fd) {
    // A new open file of the same inode, not a `dup`: the kernel reports a write error once to each opened file, so
    // a sync of ours that meets one leaves it for the writer's sync, which is the one that decides.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    FileDescriptor own(open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!own)
        return {};
    return Claim(*this, std::make_shared<Target>(std::move(own)));
}

void BackgroundSyncer::Request(const std::shared_ptr<Target>& target) {
    const std::lock_guard lock(mutex_);
    if (target->waiting || target->withdrawn)
        return;
    if (!thread_.joinable())
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    target->waiting = true;
    waiting_.push_back(target);
    changed_.notify_one();
}

void BackgroundSyncer::Withdraw(const std::shared_ptr<Target>& target) {
    const std::lock_guard lock(mutex_);
    target->withdrawn = true;
    if (target->waiting) {
        target->waiting = false;
        std::erase(waiting_, target);
    }
}

void BackgroundSyncer::Run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return !waiting_.empty(); })) {
        // Held while the sync runs, so that the descriptor stays open even when its claim goes meanwhile.
        const std::shared_ptr<Target> target = std::move(waiting_.front());
        waiting_.pop_front();
        target->waiting = false;
        lock.unlock();
        try {
            sync_(target->fd.Get());
        } catch (...) {
            // Only a head start: the writer's own sync reports what failed.
        }
        lock.lock();
    }
}

BackgroundSyncer::Claim::Claim(BackgroundSyncer& syncer, std::shared_ptr<Target> target)
    : syncer_(&syncer), target_(std::move(target)) {}

BackgroundSyncer::Claim::Claim(Claim&& other) noexcept
    : syncer_(std::exchange(other.syncer_, nullptr)), target_(std::move(other.target_)) {}

BackgroundSyncer::Claim& BackgroundSyncer::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        Release();
        syncer_ = std::exchange(other.syncer_, nullptr);
        target_ = std::move(other.target_);
    }
    return *this;
}

void BackgroundSyncer::Claim::Request() {
    if (target_)
        syncer_->Request(target_);
}

void BackgroundSyncer::Claim::Release() {
    if (!target_)
        return;
    syncer_->Withdraw(target_);
    target_.reset();
    syncer_ = nullptr;
}

BackgroundSyncer* BackgroundSyncs() {
    return FindService<BackgroundSyncer>();
}

} // namespace qx5
