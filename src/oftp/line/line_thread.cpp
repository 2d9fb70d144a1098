/*
 * Runs one body on a jthread and lets other threads learn of its end through a flag and a
 * condition variable under one mutex. That makes a wait with a timeout possible, which a join
 * alone does not offer.
 */
#include "oftp/line/line_thread.h"

#include "platform/scope_exit.h"

#include <system_error>

namespace qx5 {

bool TLineThread::Start(Body body) {
    {
        const std::lock_guard lock(endMutex_);
        // Reset before the thread exists: a body that returns at once sets the flag, and a later
        // reset would hide that end.
        threadEnded_ = false;
    }
    try {
        thread_ = std::jthread([this, body = std::move(body)](const std::stop_token& stop) {
            // Also after an exception that the body lets through: a waiter must not wait for a thread that is gone.
            const ScopeExit markEnded([this] {
                const std::lock_guard lock(endMutex_);
                threadEnded_ = true;
                ended_.notify_all();
            });
            body(stop);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool TLineThread::Running() const {
    const std::lock_guard lock(endMutex_);
    return thread_.joinable() && !threadEnded_;
}

bool TLineThread::WaitForEnd(std::chrono::milliseconds timeout) {
    if (!thread_.joinable())
        return true;
    std::unique_lock lock(endMutex_);
    if (!ended_.wait_for(lock, timeout, [this] { return threadEnded_; }))
        return false;
    lock.unlock();
    // The flag is set as the thread function is leaving, so this join waits only for the short
    // rest.
    thread_.join();
    return true;
}

void TLineThread::Join() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace qx5
