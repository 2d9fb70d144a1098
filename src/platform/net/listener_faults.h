#pragma once

#include <map>
#include <mutex>
#include <utility>

namespace qx5 {

/// The steps of a listener that can fail as the system lets them: taking a call, making the event that ends its
/// wait, starting a thread (a connection's, or the listener's own).
enum class ListenerStep { Accept, StopEvent, StartThread };

/// Failures that a test makes a listener's steps meet, to show that none of them ends the program. A listener meets
/// none unless it was given this object; a running program gives it none. For any thread.
class ListenerFaults {
public:
    /// The next `times` runs of `step` fail with the system's error number `error`.
    void Fail(ListenerStep step, int error, int times = 1);
    /// The error that this run of `step` meets, or 0.
    int Take(ListenerStep step);

private:
    std::mutex mutex_;
    std::map<ListenerStep, std::pair<int, int>> pending_; ///< error and runs left
};

/// The error that `faults`, when there are any, make this run of `step` meet, or 0.
inline int InjectedFault(ListenerFaults* faults, ListenerStep step) {
    return faults ? faults->Take(step) : 0;
}

} // namespace qx5
