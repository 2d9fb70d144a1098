/*
 * Moves buffers in a circle between the caller and a writing thread: filled ones queue in
 * `waiting_`, and emptied ones return through `written_` to be filled again. One mutex guards the
 * shared state, and one condition variable signals both new work and new room, so every change
 * wakes all waiters.
 */
#include "platform/write_behind.h"

namespace qx5 {

WriteBehind::~WriteBehind() {
    try {
        Drain();
    } catch (...) {
        // Whoever wanted to know has drained before.
    }
    thread_.request_stop();
}

Bytes WriteBehind::Write(Bytes data) {
    std::unique_lock lock(mutex_);
    if (failure_) {
        data.clear();
        return data;
    }
    if (!thread_.joinable())
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    changed_.wait(lock, [&] { return waiting_.size() < kMostWaiting || failure_; });
    Bytes next;
    if (!written_.empty()) {
        next = std::move(written_.back());
        written_.pop_back();
    }
    // The failure may have come during the wait for room; the data is then dropped.
    if (!failure_)
        waiting_.push_back(std::move(data));
    changed_.notify_all();
    return next;
}

void WriteBehind::Drain() {
    std::unique_lock lock(mutex_);
    // A failure drops what waits.
    changed_.wait(lock, [&] { return waiting_.empty() && !writing_; });
    if (failure_)
        std::rethrow_exception(failure_);
}

bool WriteBehind::Failed() const {
    const std::lock_guard lock(mutex_);
    return failure_ != nullptr;
}

void WriteBehind::Run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    // After a stop request this still returns true while buffers wait, and ends the loop only once
    // none do.
    while (changed_.wait(lock, stop, [&] { return !waiting_.empty(); })) {
        Bytes data = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        // Writing without the lock lets the caller queue more meanwhile; `writing_` tells Drain
        // that this buffer is still under way.
        lock.unlock();
        std::exception_ptr failed;
        try {
            write_(data);
        } catch (...) {
            failed = std::current_exception();
        }
        data.clear();
        lock.lock();
        writing_ = false;
        // Set under the same lock that clears `writing_`, so Drain cannot see the work done and
        // miss the failure.
        if (failed && !failure_) {
            failure_ = failed;
            waiting_.clear();
        }
        if (written_.size() < kMostWaiting)
            written_.push_back(std::move(data));
        changed_.notify_all();
    }
}

} // namespace qx5
