#pragma once

#include "platform/clock.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace qx5 {

/// Failures of one kind that the operator hears of at most once in `kInterval`, with how many there were: a caller
/// who opens thousands of connections must not write thousands of lines. For any thread.
class FailureTally {
public:
    static constexpr Milliseconds kInterval = std::chrono::minutes(1);

    /// Counts one failure. When a report is due: the failures since the last one, this one included.
    std::optional<std::size_t> Count();
    /// The words for `count` failures in a report.
    static std::string CountText(std::size_t count);

private:
    std::mutex mutex_;
    std::size_t unreported_ = 0;
    std::optional<SteadyTime> lastReport_;
};

} // namespace qx5
