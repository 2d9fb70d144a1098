#pragma once

#include "platform/path.h"

#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>

namespace qx5 {

/// The files that a thread of this process is working on. It stands in for an exclusive open, which Linux lacks.
class ClaimTable {
    /// A file under every spelling of its path: the folder that holds it by its identity on the disk, and its name
    /// there; or, while that folder is missing, the path made canonical as far as it exists.
    struct Key {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        Path name;
        auto operator<=>(const Key&) const = default;
    };
    static Key KeyOf(const Path& file);
    static std::optional<Key> FolderKey(const Path& folder, Path name);
    static std::optional<Key> EntryKey(const Path& file);

    struct Release {
        Key key;
        void operator()(ClaimTable* table) const;
    };

public:
    /// Holds a file, which need not exist, until it ends or is reset. It may pass from thread to thread.
    using Claim = std::unique_ptr<ClaimTable, Release>;

    /// Empty when the file is claimed already, under whatever spelling of its path.
    [[nodiscard]] Claim TryClaim(const Path& file);
    /// The same for a name in `folder` that stands for work and never names a file there, so that it cannot be a
    /// link: one look at the disk, for the folder, where a file takes two.
    [[nodiscard]] Claim TryClaimName(const Path& folder, const Path& name);
    /// The same, but waits for the other claim to end.
    [[nodiscard]] Claim WaitForClaim(const Path& file, std::chrono::milliseconds timeout, std::stop_token stop = {});
    bool IsClaimed(const Path& file) const;

private:
    Claim TryInsert(Key key);

    mutable std::mutex mutex_;
    std::condition_variable_any released_;
    std::set<Key> files_;
};

using FileClaim = ClaimTable::Claim;

ClaimTable& Claims();

} // namespace qx5
