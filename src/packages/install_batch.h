#pragma once

#include "platform/path.h"

#include <utility>
#include <vector>

namespace qx5 {

/// The files that one package's execution writes, put in place together once every element has succeeded: a failure
/// leaves the installed files as they were, and one sync of the file system serves all of them. Batches nest per
/// thread; a file element writes into the innermost one, or straight into place when there is none.
class InstallBatch {
public:
    InstallBatch();
    ~InstallBatch();
    InstallBatch(const InstallBatch&) = delete;
    InstallBatch& operator=(const InstallBatch&) = delete;

    static InstallBatch* Current();
    /// `written` is a complete, unsynced file beside `target`; the batch owns it from now on.
    void Add(Path written, Path target);
    /// Syncs what was written, renames it into place and syncs the folders. Throws when that fails; what was not yet
    /// renamed is then dropped.
    void Apply();

private:
    std::vector<std::pair<Path, Path>> files_;
    InstallBatch* outer_;
};

} // namespace qx5
