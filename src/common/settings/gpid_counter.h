#pragma once

#include "common/oplog/gpid_source.h"

#include <mutex>

namespace qx5 {

/// Issues process ids. It reserves them in the settings in blocks, so that none repeats after a crash, and gives the
/// rest of a block back at an orderly end.
class GPIDCounter final : public IGPIDSource {
public:
    ~GPIDCounter() override;

    /// Throws when no further block can be reserved.
    TGPID Next() override;

private:
    void Reserve();

    std::recursive_mutex mutex_;
    TGPID last_ = 0;
    TGPID reserved_ = 0;
};

} // namespace qx5
