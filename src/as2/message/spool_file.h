#pragma once

#include "platform/file_stream.h"

#include <memory>

namespace qx5 {

/// A hidden file in the making, created as the umask says like every received file, that is removed with this
/// object unless it was kept.
class SpoolFile {
public:
    explicit SpoolFile(const Path& folder);
    ~SpoolFile();
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    const Path& Name() const { return name_; }
    TFileStreamEx& Stream() { return *stream_; }
    /// Closes the file; it stays until this object ends.
    void Close() { stream_.reset(); }
    /// A fresh stream on the closed file, for reading.
    std::unique_ptr<TFileStreamEx> OpenForReading() const;
    /// Leaves the file where it is when this object ends.
    void Keep() { kept_ = true; }

private:
    Path name_;
    std::unique_ptr<TFileStreamEx> stream_;
    bool kept_ = false;
};

} // namespace qx5
