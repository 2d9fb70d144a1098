/*
 * Counts failures under a lock and hands the sum out when a report is due.
 */
#include "platform/net/failure_tally.h"

#include "platform/format.h"

#include <utility>

namespace qx5 {

std::optional<std::size_t> FailureTally::Count() {
    const SteadyTime now = SteadyNow();
    const std::lock_guard lock(mutex_);
    ++unreported_;
    // The first failure reports at once: failures at 0, 10 and 70 seconds give 1, none and 2.
    if (lastReport_ && now - *lastReport_ < kInterval)
        return std::nullopt;
    lastReport_ = now;
    return std::exchange(unreported_, 0);
}

std::string FailureTally::CountText(std::size_t count) {
    return Format(Tr("(%d times since the last report)"), static_cast<int>(count));
}

} // namespace qx5
