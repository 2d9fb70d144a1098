#pragma once

#include "platform/background_syncer.h"
#include "platform/error.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace qx5::test {

/// Syncs that wait at a gate until it opens, and note the file each met; one may be told to fail. A wait for them
/// gives up after a minute, which only ends a test that has failed anyway.
class GatedSyncs {
public:
    GatedSyncs() = default;
    /// Opens the gate, so that a test that failed before it did ends instead of waiting for its syncer.
    ~GatedSyncs() { Open(); }
    GatedSyncs(const GatedSyncs&) = delete;
    GatedSyncs& operator=(const GatedSyncs&) = delete;

    void Open() {
        Change([&] { open_ = true; });
    }
    void Fail(bool failing) {
        Change([&] { failing_ = failing; });
    }
    /// Whether `count` syncs have begun.
    [[nodiscard]] bool WaitForBegun(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kLimit, [&] { return begun_ >= count; });
    }
    /// Waits until `count` syncs have ended; the files they met, in their order.
    std::vector<ino_t> WaitForDone(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kLimit, [&] { return synced_.size() >= count; });
        return synced_;
    }

    /// The files of the syncs ended so far.
    std::vector<ino_t> Synced() {
        const std::lock_guard lock(mutex_);
        return synced_;
    }

private:
    void Sync(int fd) {
        std::unique_lock lock(mutex_);
        ++begun_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        struct stat status {};
        synced_.push_back(fstat(fd, &status) == 0 ? status.st_ino : 0);
        changed_.notify_all();
        if (failing_)
            throw EOSError("the disk refused", EIO);
    }
    template <typename F>
    void Change(F change) {
        const std::lock_guard lock(mutex_);
        change();
        changed_.notify_all();
    }
    static constexpr std::chrono::minutes kLimit{1};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t begun_ = 0;
    bool open_ = false;
    bool failing_ = false;
    std::vector<ino_t> synced_;

public:
    BackgroundSyncer syncer{[this](int fd) { Sync(fd); }}; ///< last: its thread ends before the gate goes
};

} // namespace qx5::test
