#pragma once

#include "platform/file_stream.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qx5 {

/// Appends lines to a protocol file on a thread of its own, so that the caller never waits for the disk.
/// All that was handed over is written before it ends.
class TQXProtocolWriter {
public:
    /// Makes the file and its folder when they are missing. Throws when it cannot be opened.
    explicit TQXProtocolWriter(const Path& file);

    void WriteLine(std::string_view line);
    /// Returns once every line is in the file.
    void Flush();

private:
    void Run(const std::stop_token& stop);
    void Append(BytesView lines);

    TFileStreamEx file_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    Bytes waiting_;
    bool writing_ = false;
    std::jthread thread_;
};

} // namespace qx5
