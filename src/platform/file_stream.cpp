/*
 * Reads and writes files through a position that the object keeps itself, passed to the kernel
 * with each call. The sequential methods build on `ReadAt` and `WriteAt`, which finish partial
 * transfers and repeat interrupted ones; other failures become exceptions that name the file.
 * Written data is certain to be on disk only after `Sync`.
 */
#include "platform/file_stream.h"

#include "platform/files.h"
#include "platform/format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx5 {
namespace {

int OpenFlags(FileMode mode) {
    switch (mode) {
    case FileMode::Read: return O_RDONLY;
    case FileMode::ReadWrite: return O_RDWR;
    case FileMode::OpenAlways: return O_RDWR | O_CREAT;
    case FileMode::Create: return O_RDWR | O_CREAT | O_TRUNC;
    case FileMode::CreateNew: return O_RDWR | O_CREAT | O_EXCL;
    case FileMode::Append: return O_RDWR | O_CREAT | O_APPEND;
    }
    return O_RDONLY;
}

FileDescriptor Open(const Path& file, FileMode mode, FileRights rights) {
    // Without O_NONBLOCK a named pipe in a scanned folder would hang the thread; files ignore it.
    const int flags = OpenFlags(mode) | O_CLOEXEC | O_NONBLOCK;
    // Matters only when the file is created, and the process's umask still takes rights away.
    const mode_t permissions = rights == FileRights::OwnerOnly ? 0600 : 0666;
    FileDescriptor fd(open(file.c_str(), flags, permissions));
    if (!fd && errno == EWOULDBLOCK) // somebody holds a lease, and is now told to give it up
        fd = FileDescriptor(open(file.c_str(), flags & ~O_NONBLOCK, permissions));
    int error = errno;
    if (struct stat status; fd && fstat(fd.Get(), &status) == 0) {
        // A folder can be opened for reading without an error, so it is refused here.
        if (!S_ISDIR(status.st_mode))
            return fd;
        error = EISDIR;
    }
    if (mode == FileMode::Create || mode == FileMode::CreateNew)
        throw EFCreateError(Format(Tr("Cannot create file \"%s\"."), file), error);
    throw EFOpenError(Format(Tr("Cannot open file \"%s\"."), file), error);
}

[[noreturn]] void FailWriting(const Path& file) {
    ThrowFileError(TrNoop("Cannot write to \"%s\""), file);
}

} // namespace

TFileStreamEx::TFileStreamEx(Path file, FileMode mode, FileRights rights)
    : file_(std::move(file)), mode_(mode), fd_(Open(file_, mode, rights)) {
    if (mode == FileMode::Append)
        position_ = TFileStreamEx::Size();
}

// Fills the buffer unless the file ends first, so a short count means the end. The stream's own
// position does not move.
std::size_t TFileStreamEx::ReadAt(std::int64_t position, std::span<char> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count =
            pread(fd_.Get(), buffer.data() + done, buffer.size() - done, position + static_cast<off_t>(done));
        if (count == 0)
            break;
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (errno != EINTR)
            ThrowFileError(TrNoop("Cannot read from \"%s\""), file_);
    }
    return done;
}

// After a partial write it goes on with the rest: if 4 of 10 bytes are written, 6 follow at
// `position` + 4. A failure can thus leave a first part in the file.
void TFileStreamEx::WriteAt(std::int64_t position, BytesView data) {
    while (!data.empty()) {
        const ssize_t count = pwrite(fd_.Get(), data.data(), data.size(), position);
        if (count >= 0) {
            data.remove_prefix(static_cast<std::size_t>(count));
            position += count;
        } else if (errno != EINTR) {
            FailWriting(file_);
        }
    }
}

std::size_t TFileStreamEx::ReadSome(std::span<char> buffer) {
    // If this throws, the position stays where it was.
    const std::size_t count = ReadAt(position_, buffer);
    position_ += static_cast<std::int64_t>(count);
    return count;
}

void TFileStreamEx::Write(BytesView data) {
    WriteAt(position_, data);
    // In append mode Linux writes at the end whatever position is given, so the new position is
    // taken from the file's size.
    position_ = mode_ == FileMode::Append ? Size() : position_ + std::ssize(data);
}

void TFileStreamEx::WriteLn(BytesView text) {
    // Joined first, so that the text and its line end go out in one `Write`.
    Write(Bytes(text) + "\r\n");
}

std::int64_t TFileStreamEx::Size() const {
    struct stat status;
    if (fstat(fd_.Get(), &status) != 0)
        ThrowFileError(TrNoop("Cannot read from \"%s\""), file_);
    return status.st_size;
}

// A position beyond the end is allowed: reading there gives nothing, and writing leaves a gap that
// reads as zeros.
void TFileStreamEx::Seek(std::int64_t position) {
    if (position < 0)
        throw EStreamError(Format("Invalid position in \"%s\"", file_));
    position_ = position;
}

// Leaves the position alone, even if it now lies beyond the end; added bytes are zeros.
void TFileStreamEx::SetSize(std::int64_t size) {
    if (ftruncate(fd_.Get(), size) != 0)
        FailWriting(file_);
}

void TFileStreamEx::Sync() {
    if (fsync(fd_.Get()) != 0)
        FailWriting(file_);
}

void TFileStreamEx::StartWriteBack() {
    // Only a hint to the kernel; the `Sync` that follows is what counts.
    sync_file_range(fd_.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void TFileStreamEx::Rename(const Path& newName) {
    // Comes before the new name is stored, so that a move that throws leaves the stream on its old
    // file.
    MoveFile(file_, newName);
    file_ = newName;
    // Across file systems the move made a new file.
    const bool keepsMode = mode_ == FileMode::Read || mode_ == FileMode::Append;
    // Opening again with `Create` would empty the moved file, and `CreateNew` would fail because
    // it exists; both become `ReadWrite`. The position is kept.
    fd_ = Open(file_, keepsMode ? mode_ : FileMode::ReadWrite, FileRights::Normal);
}

Bytes ReadFile(const Path& file) {
    return TFileStreamEx(file).ReadAll();
}

} // namespace qx5
