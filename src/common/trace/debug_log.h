#pragma once

#include "common/oplog/message_data.h"
#include "common/subscription.h"
#include "platform/file_stream.h"

#include <mutex>
#include <optional>

namespace qx5 {

/// Writes every message of the operation log to "$LOG$\swdebug-PROGRAM.log" while `kSysWatchDebug` is set, and keeps
/// the log's level at `kDetail` for that time.
class DebugLog {
public:
    /// `forced` keeps it on, whatever the setting says.
    DebugLog(std::string_view programName, bool forced);

    Path FileName() const;

private:
    void Switch(bool on);
    void Write(const TSWMessageData& message);

    const std::string storedPath_;
    const bool forced_;
    std::mutex mutex_;
    std::optional<TFileStreamEx> file_;
    Subscription messages_;
    Subscription setting_;
};

} // namespace qx5
