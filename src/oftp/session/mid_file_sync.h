#pragma once

#include "platform/background_syncer.h"
#include "platform/file_stream.h"

#include <cstdint>

namespace qx5 {

/// Puts the part of a file being received on disk beside the session while more of it comes, each time another
/// `step` bytes are written, so that the sync before EFPA, or before a part is parked, which is the one that counts
/// and reports, is left little to do. Used on the thread that writes the file.
class MidFileSync {
public:
    /// Where, and after how many bytes each, the part written so far is synced.
    struct Settings {
        BackgroundSyncer* syncer = BackgroundSyncs(); ///< none: the disk is only told to start
        std::int64_t step = 16 << 20;
    };

    explicit MidFileSync(Settings settings) : settings_(settings) {}

    /// `file` has grown from `before` to `after` bytes: a step passed starts a sync of what it holds.
    void Written(TFileStreamEx& file, std::int64_t before, std::int64_t after);
    /// The file is done with: no sync is asked for it any more.
    void Release();

private:
    Settings settings_;
    BackgroundSyncer::Claim claim_; ///< the file's syncs, taken at its first step
    bool refused_ = false;          ///< the syncer could not open this file again
};

} // namespace qx5
