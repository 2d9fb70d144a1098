#pragma once

#include "platform/error.h"
#include "platform/file_descriptor.h"
#include "platform/path.h"
#include "platform/stream.h"

namespace qx5 {

class EFOpenError : public EOSError {
public:
    using EOSError::EOSError;
};

class EFCreateError : public EOSError {
public:
    using EOSError::EOSError;
};

enum class FileMode {
    Read,       ///< an existing file, for reading only
    ReadWrite,  ///< an existing file
    OpenAlways, ///< created when missing
    Create,     ///< created, or emptied
    CreateNew,  ///< fails when the name is taken
    Append,     ///< created when missing; every write goes to the end
};

/// Who may read a file that is being created.
enum class FileRights { Normal, OwnerOnly };

/// An open file, unbuffered. For many small reads or writes stack a buffered stream on it.
class TFileStreamEx : public Stream {
public:
    /// Throws `EFOpenError` or `EFCreateError`.
    explicit TFileStreamEx(Path file, FileMode mode = FileMode::Read, FileRights rights = FileRights::Normal);

    std::size_t ReadSome(std::span<char> buffer) override;
    void Write(BytesView data) override;
    std::int64_t Size() const override;
    std::int64_t Position() const override { return position_; }
    void Seek(std::int64_t position) override;
    void SetSize(std::int64_t size) override;

    /// Fills `buffer` from `position`, unless the end comes first. These two leave the stream's position alone.
    std::size_t ReadAt(std::int64_t position, std::span<char> buffer) const;
    void WriteAt(std::int64_t position, BytesView data);
    /// Writes the text and CR LF.
    void WriteLn(BytesView text);
    /// Returns once what was written is on disk.
    void Sync();
    /// Lets the disk start on what was written so far, so that a later `Sync` of a large file waits less.
    void StartWriteBack();
    /// Moves the file, never onto an existing one, and goes on at the same position.
    void Rename(const Path& newName);

    const Path& FileName() const { return file_; }
    int Handle() const { return fd_.Get(); }

private:
    Path file_;
    FileMode mode_;
    FileDescriptor fd_;
    std::int64_t position_ = 0;
};

/// The bytes of a file that is known to be small.
Bytes ReadFile(const Path& file);

} // namespace qx5
