#include "platform/file_completeness.h"

#include "platform/claim_table.h"
#include "platform/file_descriptor.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>

namespace qx5 {
namespace {

constexpr std::chrono::seconds kShortestRest(1);

/// On these a lease says nothing about writers on other machines, or is refused although nobody writes.
bool IsRemote(int fd) {
    constexpr std::int64_t remote[] = {NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC,  CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC,
                                       FUSE_SUPER_MAGIC, CEPH_SUPER_MAGIC, V9FS_MAGIC};
    struct statfs system;
    return fstatfs(fd, &system) != 0 || std::ranges::count(remote, system.f_type) > 0;
}

} // namespace

std::optional<bool> HasWriter(const Path& file) {
    const FileDescriptor fd(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // A writer that comes during the lease would send SIGIO, which ends a process; SIGURG is ignored.
    if (!fd || IsRemote(fd.Get()) || fcntl(fd.Get(), F_SETSIG, SIGURG) != 0)
        return std::nullopt;
    if (fcntl(fd.Get(), F_SETLEASE, F_RDLCK) != 0)
        return errno == EAGAIN ? std::optional(true) : std::nullopt;
    fcntl(fd.Get(), F_SETLEASE, F_UNLCK);
    return false;
}

bool FileCompleteness::IsComplete(const Path& file) {
    const auto info = StatFile(file);
    if (!info || info->isFolder || Claims().IsClaimed(file))
        return false;
    const std::optional<bool> written = probe_(file);
    return written ? !*written : StoodStill(file, *info);
}

bool FileCompleteness::StoodStill(const Path& file, const FileInfo& info) {
    const std::lock_guard lock(mutex_);
    if (sightings_.size() >= pruneAt_) {
        std::erase_if(sightings_, [](const auto& entry) { return !FileExists(entry.first); });
        pruneAt_ = 2 * sightings_.size() + 64;
    }
    Sighting& last = sightings_[file];
    if (last.info != info)
        last = {info, SteadyNow()};
    return SteadyNow() - last.since >= kShortestRest;
}

} // namespace qx5
