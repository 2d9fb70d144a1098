/*
 * Keeps a single deadline as an atomic tick count, so that starting, stopping and checking from
 * different threads need no lock.
 */
#include "oftp/protocol/timeout_timer.h"

namespace qx5 {

void TTimeoutTimer::Start(int seconds) {
    const SteadyTime expiry = CoarseSteadyNow() + std::chrono::seconds(seconds);
    expiry_.store(expiry.time_since_epoch().count(), std::memory_order_relaxed);
}

int TTimeoutTimer::TimedOut() const {
    const SteadyTime::rep expiry = expiry_.load(std::memory_order_relaxed);
    if (expiry == kDisarmed)
        return 0;
    const SteadyTime now = CoarseSteadyNow();
    const SteadyTime deadline{SteadyTime::duration(expiry)};
    if (now < deadline)
        return 0;
    // Rounds down to whole seconds: 2.7 seconds late gives 2, 0.4 gives 0.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now - deadline).count());
}

} // namespace qx5
