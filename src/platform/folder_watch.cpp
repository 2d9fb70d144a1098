#include "platform/folder_watch.h"

#include "platform/files.h"

#include <array>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace qx5 {
namespace {

/// A file that is complete: closed after writing, or put in place by a rename or a link.
constexpr std::uint32_t kArrivals = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

} // namespace

FolderWatch::FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

void FolderWatch::WatchOnly(const std::set<Path>& folders) {
    if (!fd_)
        return;
    // A folder that is not there yet is watched through the nearest one above it that is, so that its making is
    // told; the next call then watches the folder itself.
    std::set<Path> wanted;
    for (const Path& folder : folders) {
        Path watched = folder;
        while (!DirectoryExists(watched) && watched.has_relative_path())
            watched = watched.parent_path();
        wanted.insert(watched);
    }
    const std::scoped_lock lock(mutex_);
    for (auto watch = watches_.begin(); watch != watches_.end();) {
        if (wanted.contains(watch->first) && watch->second >= 0) {
            ++watch;
            continue;
        }
        if (watch->second >= 0)
            inotify_rm_watch(fd_.Get(), watch->second);
        watch = watches_.erase(watch);
    }
    for (const Path& folder : wanted)
        if (!watches_.contains(folder))
            watches_[folder] = inotify_add_watch(fd_.Get(), folder.c_str(), kArrivals | IN_ONLYDIR);
}

bool FolderWatch::WaitForArrival(std::chrono::milliseconds timeout, std::stop_token stop) {
    if (!fd_) {
        SleepFor(timeout, stop);
        return false;
    }
    return WaitReadable(fd_.Get(), timeout, stop) == WaitResult::Ready && TakeEvents();
}

/// Reads every event there is; what they name does not matter, for the scanner looks at its folders whole.
bool FolderWatch::TakeEvents() {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    bool any = false;
    for (;;) {
        const ssize_t n = read(fd_.Get(), buffer.data(), buffer.size());
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return any;
    }
}

} // namespace qx5
