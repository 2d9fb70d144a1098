#pragma once

#include "platform/clock.h"

#include <mutex>

namespace qx5 {

/// The protocol's time-out. The line thread restarts it while the manager thread's watchdog reads it.
class TTimeoutTimer {
public:
    explicit TTimeoutTimer(int seconds) : defaultTimeOut_(seconds) {}

    void Start() { Start(defaultTimeOut_); }
    void Start(int seconds);
    void Stop();
    /// 0 while disarmed or not yet run out, else the whole seconds since it ran out.
    int TimedOut() const;

private:
    const int defaultTimeOut_;
    mutable std::mutex mutex_;
    bool armed_ = false;
    SteadyTime expiry_{};
};

} // namespace qx5
