#pragma once

#include "platform/files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

struct ListOptions {
    bool files = true;
    bool folders = false;
    bool internalNames = false; ///< also what `IsInternalFileName` names: for backups and cleaning up
};

/// The entries of a folder whose names match `mask` (see `MatchesMask`), sorted by name without regard to case.
/// An empty path or a missing folder has none; one that cannot be read throws `EOSError`.
std::vector<FileInfo> ListFolder(const Path& folder, std::string_view mask = "*", const ListOptions& options = {});

/// An entry's name and inode number, as the folder itself holds them.
struct FolderEntryId {
    std::string name;
    std::uint64_t inode = 0;
};

/// What changes with every name that a folder gains, loses or has replaced: its modification and change times and its
/// own identity. Two equal stamps, read one after the other, show the folder's names unchanged in between, except for
/// a change that falls into the same tick of the file system's clock as the first reading.
struct FolderStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FolderStamp&) const = default;
};

/// None for a folder that is missing or cannot be seen. Never throws.
std::optional<FolderStamp> StampOf(const Path& folder);

/// Every entry of a folder, unsorted, without looking at the entries themselves: a cheap way to see which files have
/// come, gone or been replaced by a rename. A folder that is missing or cannot be read has none.
std::vector<FolderEntryId> ListEntryIds(const Path& folder);

// The rest is built on ListFolder, and takes a folder that cannot be read as empty.

/// The names of the matching files.
std::vector<std::string> DirContent(const Path& folder, std::string_view mask = "*");
bool DirContainsFiles(const Path& folder, std::string_view mask = "*");

struct FolderSummary {
    std::size_t count = 0;
    DateTime lastDate; ///< of the newest file; zero without files
};

FolderSummary DirContainsFilesEx(const Path& folder);

/// At most `maxLines` names, a line each; when there are more, the last line is "[...]".
std::string DirContentPreview(const Path& folder, std::string_view mask, std::size_t maxLines);

} // namespace qx5
