#pragma once

#include "platform/clock.h"
#include "platform/files.h"

#include <map>
#include <mutex>
#include <optional>

namespace qx5 {

/// Whether any process has the file open for writing. None when the system will not tell: for another user's file
/// and on network file systems.
std::optional<bool> HasWriter(const Path& file);

/// Tells a scanner whether a file may be taken. It remembers what it saw, so a scanner keeps one from scan to scan.
class FileCompleteness {
public:
    using WriterProbe = std::optional<bool> (*)(const Path&);

    explicit FileCompleteness(WriterProbe probe = HasWriter) : probe_(probe) {}

    /// False while one of our threads claims the file (so ask first and claim then) or a process writes it. Where
    /// writers cannot be seen, size and time must be those of an earlier call, at least a second ago.
    bool IsComplete(const Path& file);

private:
    struct Sighting {
        FileInfo info;
        SteadyTime since;
    };

    bool StoodStill(const Path& file, const FileInfo& info);

    WriterProbe probe_;
    std::mutex mutex_;
    std::map<Path, Sighting> sightings_;
    std::size_t pruneAt_ = 0;
};

} // namespace qx5
