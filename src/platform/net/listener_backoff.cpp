/*
 * Doubles a listener's wait with each close failure, 1, 2, 4, 8, 16, 32 and then 60 seconds, and
 * starts again at 1 once failures lie five minutes apart.
 */
#include "platform/net/listener_backoff.h"

#include "platform/format.h"

#include <algorithm>

namespace qx5 {

Milliseconds ListenerBackoff::Failed() {
    const SteadyTime now = SteadyNow();
    if (!lastFailure_ || now - *lastFailure_ >= kForget)
        next_ = kFirst;
    lastFailure_ = now;
    const Milliseconds wait = next_;
    next_ = std::min(next_ * 2, kLongest);
    return wait;
}

std::string ListenerRestartText(Milliseconds wait) {
    return Format(Tr("The listener takes calls again in %d seconds."),
                  static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
}

} // namespace qx5
