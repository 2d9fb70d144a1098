#pragma once

#include "platform/file_descriptor.h"
#include "platform/path.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>

namespace qx5 {

/// Tells a scanner that files may have arrived in its folders: one written and closed, moved or linked in; for a
/// folder that is missing, that it was made. A folder that cannot be watched (on a file system that does not tell,
/// or past the system's limit of watches) is only scanned; so the scanner keeps its own interval, and this only
/// shortens the wait.
class FolderWatch {
public:
    FolderWatch();

    /// Watches exactly these folders from now on. Those that could not be watched before are tried again, and a
    /// missing one is watched for in the nearest folder above it.
    void WatchOnly(const std::set<Path>& folders);
    /// Waits until something arrived in a watched folder since the last call, `timeout` passed or `stop` was
    /// requested; true for an arrival.
    bool WaitForArrival(std::chrono::milliseconds timeout, std::stop_token stop);

private:
    bool TakeEvents();

    FileDescriptor fd_;
    std::mutex mutex_;            ///< guards `watches_`; the kernel takes watches while another thread waits
    std::map<Path, int> watches_; ///< by folder, its watch descriptor
};

} // namespace qx5
