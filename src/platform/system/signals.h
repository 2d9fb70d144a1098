#pragma once

#include "platform/file_descriptor.h"
#include "platform/path.h"

#include <functional>
#include <string_view>
#include <thread>

namespace qx5 {

/// Turns SIGTERM and SIGINT into a call, and keeps a closed peer or a file size limit from ending the process.
/// One at a time; after it the two signals end the process again.
class StopSignals {
public:
    /// `onStop` runs on a thread of its own, once per signal.
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();

private:
    std::jthread thread_;
};

/// From now on a crash or an uncaught exception appends a report with a backtrace to `reportFile` before the process
/// dies. `program` is its name and version. A later call changes both.
void InstallCrashReport(const Path& reportFile, std::string_view program);

/// Appends a report with the calling thread's backtrace for a bug that was caught, and lets the process go on.
/// Nothing without an installed report file.
void AppendBugReport(std::string_view reason);

} // namespace qx5
