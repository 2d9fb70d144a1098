#pragma once

#include "platform/file_stream.h"
#include "platform/files.h"

namespace qx5 {

/// A file that appears whole or not at all. It is written under a hidden name beside its target; a commit syncs it,
/// renames it and syncs the folder. Without a commit it vanishes, and what stood at the target stays.
class DurableFile final : public TFileStreamEx {
public:
    /// With normal rights, a file that is replaced passes its own on.
    explicit DurableFile(Path target, FileRights rights = FileRights::Normal);
    /// Written into `spare`, an empty file with normal rights that the caller made under a hidden name in the target's
    /// folder and now hands over; throws, leaving it, when it cannot be opened or is not empty.
    DurableFile(Path target, const Path& spare);
    ~DurableFile() override;

    /// Replaces the target.
    void Commit();
    /// The same, leaving the folder's sync to the caller where `sync` says so.
    void Commit(FolderSync sync);
    /// False when the name is taken; another one in the same folder may then be tried.
    [[nodiscard]] bool CommitNoReplace() { return CommitNoReplace(target_); }
    [[nodiscard]] bool CommitNoReplace(const Path& name);

    const Path& Target() const { return target_; }
    /// Leaves the written file under its hidden name, unsynced, for a caller that syncs and renames many at once.
    /// The caller then owns that file.
    Path Release();

private:
    void TakeOverRights(FileRights rights);

    Path target_;
    bool committed_ = false;
};

/// Replaces a file's content through a `DurableFile`.
void WriteFileDurably(const Path& file, BytesView data, FileRights rights = FileRights::Normal);

/// Adds `data` at the end of an existing file and returns once it is on disk. Only the file changes, not its folder,
/// so that one data sync makes it last. A write or sync that fails cuts the file back to where it ended, and throws; a
/// crash in the midst may leave a first part of `data` at its end, which a reader must know from a whole one.
void AppendDurably(const Path& file, BytesView data);

} // namespace qx5
