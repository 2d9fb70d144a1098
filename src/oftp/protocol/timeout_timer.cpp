#include "oftp/protocol/timeout_timer.h"

namespace qx5 {

void TTimeoutTimer::Start(int seconds) {
    std::lock_guard lock(mutex_);
    expiry_ = SteadyNow() + std::chrono::seconds(seconds);
    armed_ = true;
}

void TTimeoutTimer::Stop() {
    std::lock_guard lock(mutex_);
    armed_ = false;
}

int TTimeoutTimer::TimedOut() const {
    std::lock_guard lock(mutex_);
    const SteadyTime now = SteadyNow();
    if (!armed_ || now < expiry_)
        return 0;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now - expiry_).count());
}

} // namespace qx5
