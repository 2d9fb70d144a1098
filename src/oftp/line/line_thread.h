#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qx5 {

/// The thread of one OFTP line, on which its session runs, and what the others may know of it: whether it was made,
/// whether it still runs, and its end within a time. A line stops and joins it in its own destructor, before the
/// parts that the thread uses are gone.
class TLineThread {
public:
    using Body = std::function<void(const std::stop_token&)>;

    TLineThread() = default;
    TLineThread(const TLineThread&) = delete;
    TLineThread& operator=(const TLineThread&) = delete;
    /// Asks the thread to stop and waits for it.
    ~TLineThread() = default;

    /// Makes the thread, which runs `body`; false when the system gives no thread.
    bool Start(Body body);
    /// The thread has been made.
    bool Started() const { return thread_.joinable(); }
    /// The thread has been made and has not ended.
    bool Running() const;
    /// Sets the stop token that `body` is given; it ends a wait that takes one, such as a name resolution.
    void RequestStop() { thread_.request_stop(); }
    /// Waits for the thread to end and joins it; false when it still runs after `timeout`.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    /// Waits for the thread to end, however long it takes.
    void Join();

private:
    mutable std::mutex endMutex_;
    std::condition_variable ended_;
    bool threadEnded_ = false;
    std::jthread thread_;
};

} // namespace qx5
