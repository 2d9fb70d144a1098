/*
 * Lets processes take turns on one open file by means of flock, and inspects that file through its
 * handle. Whether it may be written is settled once, at opening; the errno of a refusal is kept
 * and raised when a write lock is requested.
 */
#include "platform/shared_file.h"

#include "platform/files.h"
#include "platform/format.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx5 {

SharedFile::Lock::Lock(SharedFile& file, LockMode mode) : file_(file) {
    if (mode == LockMode::Write && file.readOnlyReason_ != 0) {
        errno = file.readOnlyReason_;
        ThrowFileError(TrNoop("Cannot write \"%s\""), file.FileName());
    }
    while (flock(file.Handle(), mode == LockMode::Read ? LOCK_SH : LOCK_EX) < 0) {
        // A signal can interrupt the wait, which then simply starts again.
        if (errno != EINTR)
            ThrowFileError(TrNoop("Cannot lock \"%s\""), file.FileName());
    }
}

SharedFile::Lock::~Lock() {
    // The lock belongs to the open file, so two Locks on one SharedFile do not nest: the first to
    // end releases it for both.
    flock(file_.Handle(), LOCK_UN);
}

SharedFile::SharedFile(const Path& path) : SharedFile(path, access(path.c_str(), W_OK) == 0 ? 0 : errno) {}

SharedFile::SharedFile(const Path& path, int readOnlyReason)
    : TFileStreamEx(path, readOnlyReason == 0 ? FileMode::ReadWrite : FileMode::Read), readOnlyReason_(readOnlyReason) {
}

bool SharedFile::IsStillAtPath() const {
    struct stat named {};
    struct stat opened {};
    // Device and inode together identify a file, whatever its name.
    return stat(FileName().c_str(), &named) == 0 && fstat(Handle(), &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

SharedFile::FileState SharedFile::State() const {
    struct stat status {};
    if (fstat(Handle(), &status) < 0)
        ThrowFileError(TrNoop("Cannot read \"%s\""), FileName());
    // 5 s and 7 ns give 5'000'000'007.
    return {status.st_size, status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec};
}

Bytes SharedFile::BytesAt(std::int64_t position, std::size_t count) const {
    Bytes data(count, '\0');
    data.resize(ReadAt(position, data));
    return data;
}

} // namespace qx5
