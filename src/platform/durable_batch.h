#pragma once

#include "platform/durable_file.h"

#include <string>
#include <vector>

namespace qx5 {

/// Many files that come to the disk together, at the cost of about one sync instead of one for each. Each is written
/// under a hidden name and its writeback starts when it is added; `Commit` waits until all of them are on the disk,
/// gives each its name and syncs each folder once. Files that may go only once the written ones last are deleted
/// after that, again with one sync a folder. After a crash every name holds its old or its new content whole, and no
/// file to delete is gone before what replaces it lasts.
///
/// Whatever is not committed vanishes with the batch, and the files to delete then stay.
class DurableBatch {
public:
    DurableBatch() = default;
    DurableBatch(const DurableBatch&) = delete;
    DurableBatch& operator=(const DurableBatch&) = delete;
    ~DurableBatch();

    /// Takes a written file over, to replace its target at the commit; the file itself may be closed then.
    void Add(DurableFile& file);
    /// Deletes `file` at the commit, once everything written lasts.
    void DeleteAfterCommit(Path file);
    /// A folder whose names a rename changed: it is synced at the commit, with the others.
    void FolderChanged(const Path& folder) { folders_.Add(folder); }
    /// The hidden name of the file that waits for `target` as its name, if any.
    const Path* Waiting(const Path& target) const;
    bool Empty() const { return written_.empty() && doomed_.empty() && folders_.Empty(); }
    /// On failure what is left stays for another commit, or vanishes with the batch. A file to delete that cannot be
    /// deleted stays and fails nothing; the reasons are returned.
    std::vector<std::string> Commit();

    /// The batch that a run on this thread has opened, if any.
    static DurableBatch* Current();

    /// Makes a batch the current one of the thread for its lifetime.
    class Scope {
    public:
        explicit Scope(DurableBatch& batch);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        DurableBatch* outer_;
    };

private:
    struct Written {
        Path hidden;
        Path target;
    };
    std::vector<Written> written_;
    std::vector<Path> doomed_;
    UnsyncedFolders folders_;
};

} // namespace qx5
