#pragma once

#include "platform/path.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>

namespace qx5 {

/// The files that a thread of this process is working on. It stands in for an exclusive open, which Linux lacks.
class ClaimTable {
    struct Release {
        Path file;
        void operator()(ClaimTable* table) const;
    };

public:
    /// Holds a file, which need not exist, until it ends or is reset. It may pass from thread to thread.
    using Claim = std::unique_ptr<ClaimTable, Release>;

    /// Empty when the file is claimed already, under whatever spelling of its path.
    [[nodiscard]] Claim TryClaim(const Path& file);
    /// The same, but waits for the other claim to end.
    [[nodiscard]] Claim WaitForClaim(const Path& file, std::chrono::milliseconds timeout, std::stop_token stop = {});
    bool IsClaimed(const Path& file) const;

private:
    mutable std::mutex mutex_;
    std::condition_variable_any released_;
    std::set<Path> files_;
};

using FileClaim = ClaimTable::Claim;

ClaimTable& Claims();

} // namespace qx5
