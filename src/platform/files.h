#pragma once

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/path.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Operations on whole files and folders. Unless they say otherwise they throw `EOSError`.

namespace qx5 {

struct FileInfo {
    std::string name; ///< without its folder
    std::int64_t size = 0;
    SystemTime modified;
    bool isFolder = false;

    bool operator==(const FileInfo&) const = default;
};

/// None unless a file or folder can be seen there. These three never throw.
std::optional<FileInfo> StatFile(const Path& path);
bool FileExists(const Path& file);
/// The bytes that may still be written to the file system of `folder`; none when it cannot be told.
std::optional<std::uintmax_t> FreeSpace(const Path& folder);
bool DirectoryExists(const Path& folder);

/// Makes a folder and those above it.
void ForceDirectories(const Path& folder);
/// False when there was no such file.
bool DeleteFile(const Path& file);
void SetFileTime(const Path& file, SystemTime modified);
/// Returns once the folder's list of names is on disk.
void SyncFolder(const Path& folder);
/// Writes everything of the file system that holds `path` to disk: one call in place of many syncs.
void SyncFileSystem(const Path& path);
/// Whether a file can be made in the folder. Never throws; `errno` tells why not.
bool HasWritePermission(const Path& folder);

/// Who syncs the folders of a move.
enum class FolderSync {
    Now,
    /// The caller, through `UnsyncedFolders`, before anything relies on the move having lasted.
    ByCaller,
};

/// Moves a file, also across file systems, and syncs both folders. False, and nothing done, when `to` exists.
[[nodiscard]] bool MoveFileNoReplace(const Path& from, const Path& to);
[[nodiscard]] bool MoveFileNoReplace(const Path& from, const Path& to, FolderSync sync);
/// The same, but an existing `to` is an error.
void MoveFile(const Path& from, const Path& to);
void MoveFile(const Path& from, const Path& to, FolderSync sync);
void MoveFileReplacing(const Path& from, const Path& to);

/// The same, leaving the folders' syncs to the caller where `sync` says so. A move across file systems is a copy,
/// which syncs all the same.
void MoveFileReplacing(const Path& from, const Path& to, FolderSync sync);

/// Folders whose names renames have changed without a sync: many moves, one sync a folder.
class UnsyncedFolders {
public:
    void Add(const Path& folder);
    bool Empty() const { return folders_.empty(); }
    /// Syncs each folder once. One that fails stays for the next call, and the first failure is thrown after the
    /// rest have been tried.
    void Sync();

private:
    std::vector<Path> folders_;
};
/// Moves to `wanted` or else to the first free "name (2).ext", "name (3).ext" ... Gives the name it got.
Path MoveFileToFreeName(const Path& from, const Path& wanted);

/// Copy a file with its time and rights. The copy appears whole or not at all.
[[nodiscard]] bool CopyFileNoReplace(const Path& from, const Path& to);
void CopyFileReplacing(const Path& from, const Path& to);

/// Keeps a damaged state file beside its place, as "name.damaged" or the next free such name, which it gives.
Path MoveDamagedFileAside(const Path& file);

/// Moves a file or folder to the user's trash (as freedesktop.org defines it).
void MoveToTrash(const Path& path);

/// An unused name in `folder` for a file in the making. Folder listings leave such names out.
Path HiddenTempName(const Path& folder);
/// Whether `file` bears a name that `HiddenTempName` or `HiddenSpareName` gives.
bool IsHiddenTempName(const Path& file);
/// The same for an empty file made ahead of its use, whose name tells it from the files in the making of other
/// writers: what a crash leaves of it can be removed while they write.
Path HiddenSpareName(const Path& folder);
bool IsHiddenSpareName(const Path& file);
/// Removes the spares in `folder` that no one uses any more, and gives those it removed: for a start, before anyone
/// makes new ones.
std::vector<Path> RemoveLeftSpares(const Path& folder);
/// Removes the files under hidden temporary names (`IsHiddenTempName`) in `folder` that were last written before
/// `before`: what an earlier run, killed while it wrote them, left. Gives those it removed.
std::vector<Path> RemoveLeftTemporaries(const Path& folder, SystemTime before);
/// An unused name, starting with `prefix`, in the system's temporary folder.
Path SystemTempName(std::string_view prefix);

/// Throws `EOSError` for `errno`; `action` is a text to translate, with "%s" for the file.
[[noreturn]] void ThrowFileError(const char* action, const Path& file);

} // namespace qx5
