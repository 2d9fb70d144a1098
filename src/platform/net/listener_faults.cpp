/*
 * Keeps one pending error per step under a mutex: Fail replaces the step's entry, Take counts it
 * down and erases it after the last run.
 */
#include "platform/net/listener_faults.h"

namespace qx5 {

void ListenerFaults::Fail(ListenerStep step, int error, int times) {
    const std::lock_guard lock(mutex_);
    pending_[step] = {error, times};
}

int ListenerFaults::Take(ListenerStep step) {
    const std::lock_guard lock(mutex_);
    const auto found = pending_.find(step);
    if (found == pending_.end())
        return 0;
    const int error = found->second.first;
    if (--found->second.second <= 0)
        pending_.erase(found);
    return error;
}

} // namespace qx5
