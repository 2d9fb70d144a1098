#pragma once

#include "platform/file_stream.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qx5 {

/// Appends lines to a protocol file on a thread of its own, so that the caller never waits for the disk. Lines are
/// in the file at once and synced within a tenth of a second. All that was handed over is written and synced before
/// it ends.
class TQXProtocolWriter {
public:
    /// Makes the file and its folder when they are missing. Throws when it cannot be opened.
    explicit TQXProtocolWriter(const Path& file);

    void WriteLine(std::string_view line);
    /// Returns once every line is in the file and synced.
    void Flush();

private:
    void Run(const std::stop_token& stop);
    /// False when the lines could not be written.
    bool Append(BytesView lines);
    void Sync();

    TFileStreamEx file_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    Bytes waiting_;
    bool writing_ = false;
    bool unsynced_ = false; ///< lines written since the last sync
    int flushes_ = 0;       ///< asked for so far
    std::jthread thread_;
};

} // namespace qx5
