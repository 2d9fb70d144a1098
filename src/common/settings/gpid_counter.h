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
    /// `stored` is the last id that the counter's setting holds.
    void Reserve(TGPID stored);

    /// Around the ids. Under it the counter's setting is read and written, and nothing else: the log hears of a
    /// fault once it is let go. Its order: a caller's locks (a job list's, a session's), this lock, the settings.
    /// The settings report a damaged file to the log after their own lock but under this one, so no hook of the
    /// log may ask for a new id.
    std::mutex mutex_;
    TGPID last_ = 0;
    TGPID reserved_ = 0;
};

} // namespace qx5
