#pragma once

#include "platform/file_descriptor.h"

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace qx5 {

/// Hands messages from any thread to a thread that waits for them, oldest first.
template <typename Message>
class TBasicSyncQueue {
public:
    void PutMessage(Message message) {
        const std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
        changed_.notify_one();
    }

    /// The oldest message, without waiting.
    std::optional<Message> GetMessage() {
        const std::lock_guard lock(mutex_);
        return TakeOldest();
    }

    /// The oldest message; none when the time-out (real time), `stop` or `Wake` comes first.
    std::optional<Message> WaitMessage(std::chrono::milliseconds timeout = kWaitForever, std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        const auto ready = [this] { return !messages_.empty() || std::exchange(woken_, false); };
        if (timeout.count() < 0)
            changed_.wait(lock, stop, ready);
        else
            changed_.wait_for(lock, stop, timeout, ready);
        return TakeOldest();
    }

    /// Ends the current or the next wait without a message: for a reader that has other work too.
    void Wake() {
        const std::lock_guard lock(mutex_);
        woken_ = true;
        changed_.notify_one();
    }

    bool TestMessage() const { return Count() > 0; }

    std::size_t Count() const {
        const std::lock_guard lock(mutex_);
        return messages_.size();
    }

private:
    std::optional<Message> TakeOldest() {
        if (messages_.empty())
            return std::nullopt;
        std::optional<Message> oldest(std::move(messages_.front()));
        messages_.pop_front();
        return oldest;
    }

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Message> messages_;
    bool woken_ = false;
};

/// A message for queues that carry numbered codes. Where the kinds are few, a variant of small structs reads better.
struct TQueuedMessage {
    int msg = 0;
    int param = 0;
    std::int64_t gpid = 0;
    std::string txt;
    std::any payload;
};

using TMessageQueue = TBasicSyncQueue<TQueuedMessage>;

} // namespace qx5
