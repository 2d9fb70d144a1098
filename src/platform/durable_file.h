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
    Path target_;
    bool committed_ = false;
};

/// Replaces a file's content through a `DurableFile`.
void WriteFileDurably(const Path& file, BytesView data, FileRights rights = FileRights::Normal);

} // namespace qx5
