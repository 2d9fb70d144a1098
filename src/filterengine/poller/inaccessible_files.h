#pragma once

#include "platform/file_completeness.h"
#include "platform/file_stream.h"

namespace qx5 {

struct TInaccessibleFile {
    Path fileName;
    std::string errorMsg;
    int hitCount = -3; ///< counts the scans; the operator hears of the file at 0
};

/// The files that a folder scanner had to pass over, for any thread. It warns about a file at the fourth scan in a row,
/// and in the debug log at every sixtieth after that.
class TInaccessibleFilesList {
public:
    /// The file, once nobody writes it any more and it opens. Otherwise null, and the file is on the list, unless it
    /// does not exist.
    std::unique_ptr<TFileStreamEx> TryOpenFile(const Path& file, FileMode mode = FileMode::Read);

    std::vector<TInaccessibleFile> GetFiles() const;
    /// Drops the entries of files that have gone.
    void RemoveVanished();

private:
    void AddFile(const Path& file, std::string errorMsg);
    void Remove(const Path& file);

    FileCompleteness completeness_;
    mutable std::mutex mutex_;
    std::map<Path, TInaccessibleFile> files_;
};

} // namespace qx5
