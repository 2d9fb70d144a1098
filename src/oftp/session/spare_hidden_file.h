#pragma once

#include "foundation/task_lane.h"
#include "platform/files.h"

#include <functional>
#include <optional>
#include <utility>

namespace qx5 {

/// An empty file under a hidden name, made in the folder of a reception while its data come, so that the next file
/// to that folder starts at once: making a file can cost the disk more than the rest of an offer. A spare that no
/// reception takes is deleted; one that a crash leaves behind is removed at the next start
/// (`RemoveLeftSpares`). One thread, besides the lane's, which makes the folder's changes too.
class SpareHiddenFile {
public:
    /// Makes `change`, the making or removal of a spare, to a folder whose changes its owner keeps track of.
    using FolderChange = std::function<void(const std::function<void()>& change)>;

    /// `asChange`, when given, makes each change to the folder.
    explicit SpareHiddenFile(FolderChange asChange = {}) : asChange_(std::move(asChange)) {}
    /// Deletes the spare, once it is made.
    ~SpareHiddenFile();
    SpareHiddenFile(const SpareHiddenFile&) = delete;
    SpareHiddenFile& operator=(const SpareHiddenFile&) = delete;

    /// Starts making a spare in `folder`, in place of one made before elsewhere; one made there before stays.
    void Prepare(const Path& folder);
    /// The spare, when there is one in `folder`; it is the caller's then. A spare made elsewhere is deleted.
    std::optional<Path> Take(const Path& folder);
    /// Deletes the spare, once it is made: when no file is to come.
    void Discard();

private:
    /// Waits until the spare is made, or has failed.
    void Settle();
    void Change(const std::function<void()>& change) const;

    FolderChange asChange_;
    Path folder_;
    std::optional<Path> made_; ///< written by the lane's task, read once it has run
    std::optional<TaskLane::Ticket> making_;
    TaskLane lane_; ///< last, so that its task ends before the rest goes
};

} // namespace qx5
