#pragma once

#include "platform/clock.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qx5 {

class TThreadedTimer;

/// The one thread that serves every `TThreadedTimer`. It starts with the first timer that is enabled.
class TimerThread {
public:
    /// Receives what a timer's procedure throws; the timers go on. Without a handler it goes to standard error.
    void SetExceptionHandler(std::function<void(const std::exception&)> handler);

private:
    friend class TThreadedTimer;

    void Reschedule(TThreadedTimer& timer);
    void Run(const std::stop_token& stop);
    void Fire(TThreadedTimer& timer, std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<TThreadedTimer*> active_;
    const TThreadedTimer* running_ = nullptr;
    std::function<void(const std::exception&)> exceptionHandler_;
    std::jthread thread_;
};

/// Calls a procedure again and again on the timer thread, so the procedure must be brief. It starts disabled.
class TThreadedTimer {
public:
    explicit TThreadedTimer(Milliseconds interval = std::chrono::seconds(1), std::function<void()> procedure = {});
    TThreadedTimer(const TThreadedTimer&) = delete;
    TThreadedTimer& operator=(const TThreadedTimer&) = delete;
    /// Waits for a call that is under way, unless that call ends the timer itself.
    ~TThreadedTimer();

    /// Enabling starts the interval anew; one of 0 or less never elapses. Neither waits for a call.
    void SetEnabled(bool enabled);
    bool Enabled() const;

private:
    friend class TimerThread;

    TimerThread& owner_;
    const Milliseconds interval_;
    const std::function<void()> procedure_;
    bool enabled_ = false;
    SteadyTime due_;
};

} // namespace qx5
