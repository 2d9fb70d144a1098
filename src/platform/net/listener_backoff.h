#pragma once

#include "platform/clock.h"

#include <optional>
#include <string>

namespace qx5 {

/// How long a listener whose thread met a failure waits before it takes calls again: a second at first, twice as
/// long after each failure that follows within `kForget`, and never longer than `kLongest`. A listener that keeps
/// failing thus costs little, and one that failed once is back at once. The listener's thread only.
class ListenerBackoff {
public:
    static constexpr Milliseconds kFirst = std::chrono::seconds(1);
    static constexpr Milliseconds kLongest = std::chrono::minutes(1);
    static constexpr Milliseconds kForget = std::chrono::minutes(5);

    /// After a failure: the wait before the listener goes on.
    Milliseconds Failed();

private:
    Milliseconds next_ = kFirst;
    std::optional<SteadyTime> lastFailure_;
};

/// The operator's words for a listener that takes calls again after `wait`.
std::string ListenerRestartText(Milliseconds wait);

} // namespace qx5
