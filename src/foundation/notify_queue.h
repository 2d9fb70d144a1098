#pragma once

#include "platform/main_loop.h"
#include "platform/scope_exit.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qx5 {

/// Hands messages from any thread to a consumer on the main thread, in order and a batch at a time, so that a flood
/// does not freeze the screen. Producers share it; the consumer calls `Close` before it ends.
template <typename Message>
class TSyncNotifyQueue : public std::enable_shared_from_this<TSyncNotifyQueue<Message>> {
public:
    using Handler = std::function<void(Message&)>;

    /// Use `std::make_shared`.
    explicit TSyncNotifyQueue(Handler handler, std::size_t batchSize = 100)
        : handler_(std::move(handler)), batchSize_(batchSize) {}

    void PutMessage(Message message) {
        const std::lock_guard lock(mutex_);
        if (closed_)
            return;
        messages_.push_back(std::move(message));
        if (!std::exchange(scheduled_, true))
            Schedule();
    }

    /// Drops what waits and what comes later. On the main thread.
    void Close() {
        std::unique_lock lock(mutex_);
        closed_ = true;
        const auto dropped = std::exchange(messages_, {});
        lock.unlock();
    }

    /// Tells a producer that its work is no longer wanted.
    bool IsClosed() const {
        const std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    void Schedule() {
        loop_.Post([self = this->shared_from_this()] { self->Deliver(); });
    }

    void Deliver() {
        const ScopeExit goOn([this] {
            const std::lock_guard lock(mutex_);
            scheduled_ = !messages_.empty();
            if (scheduled_)
                Schedule();
        });
        for (std::size_t count = 0; count < batchSize_; ++count) {
            std::unique_lock lock(mutex_);
            if (messages_.empty())
                return;
            Message message = std::move(messages_.front());
            messages_.pop_front();
            lock.unlock();
            handler_(message);
        }
    }

    MainLoop& loop_ = MainThread();
    const Handler handler_;
    const std::size_t batchSize_;
    mutable std::mutex mutex_;
    std::deque<Message> messages_;
    bool scheduled_ = false;
    bool closed_ = false;
};

} // namespace qx5
