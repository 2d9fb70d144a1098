#pragma once

#include "common/oplog/gpid.h"

#include <mutex>

namespace qx5 {

/// Issues process ids. It reserves them on disk in blocks, so that none repeats after a crash, and gives the rest
/// of a block back at an orderly end.
class GPIDSource {
public:
    ~GPIDSource();

    /// Throws when no further block can be reserved.
    TGPID Next();

private:
    void Reserve();

    std::recursive_mutex mutex_;
    TGPID last_ = 0;
    TGPID reserved_ = 0;
};

/// A new process id that no operation carries yet. `SysWatch().GetNewGPID` also sets and announces it.
TGPID IssueGPID();

} // namespace qx5
