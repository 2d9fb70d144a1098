#pragma once

#include "platform/file_stream.h"

namespace qx5 {

/// An existing file that several processes read and change in place, taking turns by `Lock`.
class SharedFile final : public TFileStreamEx {
public:
    enum class LockMode { Read, Write };

    /// Waits until no other process writes, or for `Write` reads, and keeps it so. The lock is advisory.
    class Lock {
    public:
        Lock(SharedFile& file, LockMode mode);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        SharedFile& file_;
    };

    struct FileState {
        std::int64_t size;
        std::int64_t modified; ///< nanoseconds since 1970
    };

    /// A file that may only be read opens too; locking it for writing fails.
    explicit SharedFile(const Path& path);

    /// False once the file has been removed or replaced.
    bool IsStillAtPath() const;
    FileState State() const;

    /// Fewer than `count` bytes only at the end of the file.
    Bytes BytesAt(std::int64_t position, std::size_t count) const;

private:
    SharedFile(const Path& path, int readOnlyReason);

    int readOnlyReason_; ///< the `errno` that refuses writing, or 0
};

} // namespace qx5
