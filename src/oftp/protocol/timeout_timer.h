#pragma once

#include "platform/clock.h"

#include <atomic>
#include <limits>

namespace qx5 {

/// The protocol's time-out. The line thread restarts it on every step while the manager thread's watchdog reads it,
/// so it takes no lock and reads the coarse clock: its deadlines are whole seconds.
class TTimeoutTimer {
public:
    explicit TTimeoutTimer(int seconds) : defaultTimeOut_(seconds) {}

    void Start() { Start(defaultTimeOut_); }
    void Start(int seconds);
    void Stop() { expiry_.store(kDisarmed, std::memory_order_relaxed); }
    /// 0 while disarmed or not yet run out, else the whole seconds since it ran out.
    int TimedOut() const;

private:
    static constexpr SteadyTime::rep kDisarmed = std::numeric_limits<SteadyTime::rep>::max();

    const int defaultTimeOut_;
    /// The deadline as a count of the steady clock, or `kDisarmed`.
    std::atomic<SteadyTime::rep> expiry_ = kDisarmed;
};

} // namespace qx5
