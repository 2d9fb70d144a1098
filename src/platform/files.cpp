/*
 * Moves, copies, deletes, dates and syncs whole files through POSIX calls, turning failures into
 * `EOSError`. The public moves end in `Move`, which tries `Rename` and, between file systems,
 * copies and then deletes the source. `Existing` goes down with the call and decides whether a
 * taken name is a `false` result or gets replaced. A rename lasts only when its folders are
 * synced, at once or later through `UnsyncedFolders`. Random names mark files in the making, so
 * that the cleaning functions can find leftovers by name.
 */
#include "platform/files.h"

#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/system_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx5 {
namespace {

namespace fs = std::filesystem;

enum class Existing { Keep, Replace };

// `lstat` does not follow links, so a dangling symbolic link takes its name too, though `StatFile`
// sees nothing there.
bool NameIsTaken(const Path& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

/// 0 or the `errno` value.
int Rename(const Path& from, const Path& to, Existing existing) {
    if (existing == Existing::Replace)
        return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    // The kernel tests the name and renames in one step, so a file that appears meanwhile is not
    // overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Just these two errors lead to the fallback; others, such as EEXIST and EXDEV, go back to
    // `Move`, which handles them apart.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // Network file systems lack the flag, and some lack links too.
    if (link(from.c_str(), to.c_str()) == 0) {
        const int error = unlink(from.c_str()) == 0 ? 0 : errno;
        // When the old name cannot go, the new link is taken back, or the file would stay under
        // both names. `error` was saved before, as this `unlink` may change `errno`.
        if (error != 0)
            unlink(to.c_str());
        return error;
    }
    // `link` also fails between file systems; the plain rename then reports EXDEV, which sends
    // `Move` to the copy.
    return NameIsTaken(to) ? EEXIST : Rename(from, to, Existing::Replace);
}

bool Copy(const Path& from, const Path& to, Existing existing) {
    TFileStreamEx source(from);
    // Spares the copying when the name is already taken; `CommitNoReplace` below still has the
    // last word, for the name may be taken during the copy.
    if (existing == Existing::Keep && NameIsTaken(to))
        return false;
    DurableFile copy(to, FileRights::OwnerOnly);
    CopyStream(source, copy);
    // Follows the copying because writing would change the modification time again. The results
    // are ignored: a file system that refuses times or rights does not fail the copy.
    if (struct stat status; fstat(source.Handle(), &status) == 0) {
        const timespec times[] = {status.st_atim, status.st_mtim};
        futimens(copy.Handle(), times);
        // The mask drops set-user-ID, set-group-ID and sticky bits, and the owner can always
        // write: 04755 becomes 0755, and 0444 becomes 0644.
        fchmod(copy.Handle(), (status.st_mode & 0777) | S_IWUSR);
    }
    if (existing == Existing::Keep)
        return copy.CommitNoReplace();
    copy.Commit();
    return true;
}

// The source is deleted only after the copy is committed. If deleting throws, `Replace` leaves the
// copy in place, since what `to` held before is gone.
bool MoveAcrossFileSystems(const Path& from, const Path& to, Existing existing) {
    if (!Copy(from, to, existing))
        return false;
    try {
        DeleteFile(from);
    } catch (const EOSError&) {
        if (existing == Existing::Keep) // a retry must not deliver the file twice
            unlink(to.c_str());
        throw;
    }
    SyncFolder(from.parent_path());
    return true;
}

[[noreturn]] void FailMoving(const Path& from, const Path& to, int error) {
    throw EOSError(Format(Tr("Cannot move \"%s\" to \"%s\""), from, to), error);
}

// False comes only with `Keep` and a taken name; other failures throw. `sync` matters only after a
// real rename, not on the way across file systems.
bool Move(const Path& from, const Path& to, Existing existing, FolderSync sync = FolderSync::Now) {
    const int error = Rename(from, to, existing);
    if (error == EXDEV)
        return MoveAcrossFileSystems(from, to, existing);
    if (error == EEXIST && existing == Existing::Keep)
        return false;
    if (error != 0)
        FailMoving(from, to, error);
    if (sync == FolderSync::ByCaller)
        return true;
    // The new name is synced before the removal of the old one, and a move within one folder needs
    // a single sync.
    SyncFolder(to.parent_path());
    if (from.parent_path() != to.parent_path())
        SyncFolder(from.parent_path());
    return true;
}

std::string RandomName() {
    return ToHex(RandomBytes(8));
}

// An empty XDG_DATA_HOME counts as unset. With "/data" the result is "/data/Trash", otherwise
// ".local/share/Trash" in the home folder.
Path TrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    return (dataHome && *dataHome ? Path(dataHome) : HomeFolder() / ".local/share") / "Trash";
}

} // namespace

void ThrowFileError(const char* action, const Path& file) {
    // Read first, because translating and formatting may change `errno`. Callers must likewise
    // make no other call between the failure and this one.
    const int error = errno;
    throw EOSError(Format(Tr(action), file), error);
}

// `stat` follows links, so a link counts as what it points to. Devices, pipes and sockets give
// none, as does any failure.
std::optional<FileInfo> StatFile(const Path& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)))
        return std::nullopt;
    // 64 bits of nanoseconds reach about 9.22 thousand million seconds, so the clamped value
    // leaves room for the nanoseconds added to it.
    constexpr std::int64_t limit = 9'000'000'000; // what SystemTime can hold
    const SystemTime modified(std::chrono::seconds(std::clamp<std::int64_t>(status.st_mtim.tv_sec, -limit, limit)) +
                              std::chrono::nanoseconds(status.st_mtim.tv_nsec));
    return FileInfo{path.filename(), status.st_size, modified, S_ISDIR(status.st_mode)};
}

std::optional<std::uintmax_t> FreeSpace(const Path& folder) {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    // The library reports a value it cannot determine as -1, which unsigned would read as an
    // enormous free space.
    if (error || space.available == static_cast<std::uintmax_t>(-1))
        return std::nullopt;
    return space.available;
}

bool FileExists(const Path& file) {
    const auto info = StatFile(file);
    return info && !info->isFolder;
}

bool DirectoryExists(const Path& folder) {
    const auto info = StatFile(folder);
    return info && info->isFolder;
}

void ForceDirectories(const Path& folder) {
    std::error_code error;
    // An empty path stands for the current folder, which needs no making, while
    // `create_directories` would report an error for it.
    if (!folder.empty())
        fs::create_directories(folder, error);
    if (error)
        throw EOSError(Format(Tr("Cannot create folder \"%s\""), folder), error.value());
}

bool DeleteFile(const Path& file) {
    if (unlink(file.c_str()) == 0)
        return true;
    if (errno != ENOENT)
        ThrowFileError(TrNoop("Cannot delete \"%s\""), file);
    return false;
}

void SetFileTime(const Path& file, SystemTime modified) {
    // Rounds down, not towards zero, since `tv_nsec` may not be negative: half a second before
    // 1970 becomes -1 s and 500,000,000 ns. UTIME_OMIT leaves the access time alone.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(modified);
    const timespec times[] = {{0, UTIME_OMIT}, {seconds.time_since_epoch().count(), (modified - seconds).count()}};
    if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
        ThrowFileError(TrNoop("Cannot set the time of \"%s\""), file);
}

// A folder that cannot be opened is passed over silently. The parent path of a bare file name is
// empty and means the current folder.
void SyncFolder(const Path& folder) {
    // A folder that may be written but not read cannot be synced, nor can one on some network file systems.
    const FileDescriptor fd(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd && fsync(fd.Get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        ThrowFileError(TrNoop("Cannot write to \"%s\""), folder);
}

void SyncFileSystem(const Path& path) {
    const FileDescriptor fd(open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC));
    // Unlike in `SyncFolder`, failing to open is an error here, as the caller relies on this one
    // call for everything written.
    if (!fd || syncfs(fd.Get()) != 0)
        ThrowFileError(TrNoop("Cannot write to \"%s\""), path);
}

// Making a real file also notices what permission bits do not show, such as a read-only mount.
bool HasWritePermission(const Path& folder) {
    const Path probe = folder.empty() ? folder : HiddenTempName(folder);
    return FileDescriptor(open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) &&
           unlink(probe.c_str()) == 0;
}

bool MoveFileNoReplace(const Path& from, const Path& to) {
    return Move(from, to, Existing::Keep);
}

bool MoveFileNoReplace(const Path& from, const Path& to, FolderSync sync) {
    return Move(from, to, Existing::Keep, sync);
}

void MoveFile(const Path& from, const Path& to) {
    MoveFile(from, to, FolderSync::Now);
}

void MoveFile(const Path& from, const Path& to, FolderSync sync) {
    if (!MoveFileNoReplace(from, to, sync))
        FailMoving(from, to, EEXIST);
}

// The result of `Move` can be dropped, as with `Replace` it is never false.
void MoveFileReplacing(const Path& from, const Path& to) {
    Move(from, to, Existing::Replace);
}

void MoveFileReplacing(const Path& from, const Path& to, FolderSync sync) {
    Move(from, to, Existing::Replace, sync);
}

void UnsyncedFolders::Add(const Path& folder) {
    // Twenty moves within one folder leave one entry, and so cost one sync.
    if (std::ranges::find(folders_, folder) == folders_.end())
        folders_.push_back(folder);
}

void UnsyncedFolders::Sync() {
    std::exception_ptr failed;
    // True drops a folder from the list. Exceptions are caught inside the predicate, since one
    // leaving it would end the pass before the other folders were tried.
    std::erase_if(folders_, [&](const Path& folder) {
        try {
            SyncFolder(folder);
            return true;
        } catch (const std::exception&) {
            if (!failed)
                failed = std::current_exception();
            return false;
        }
    });
    if (failed)
        std::rethrow_exception(failed);
}

Path MoveFileToFreeName(const Path& from, const Path& wanted) {
    Path name = wanted;
    // The move itself tests whether a name is free, so no other writer can slip in between a test
    // and the move. Numbers are put into `wanted`, not the last try: "a.txt", "a (2).txt", "a
    // (3).txt". Errors other than a taken name throw and end the loop.
    for (int number = 2; !MoveFileNoReplace(from, name); ++number)
        name = wanted.parent_path() / Format("%s (%d)%s", wanted.stem(), number, wanted.extension());
    return name;
}

bool CopyFileNoReplace(const Path& from, const Path& to) {
    return Copy(from, to, Existing::Keep);
}

void CopyFileReplacing(const Path& from, const Path& to) {
    Copy(from, to, Existing::Replace);
}

Path MoveDamagedFileAside(const Path& file) {
    // Only ".damaged" counts as the extension, so a second "state.ini" becomes "state.ini
    // (2).damaged".
    return MoveFileToFreeName(file, file.native() + ".damaged");
}

void MoveToTrash(const Path& path) {
    const Path trash = TrashFolder();
    ForceDirectories(trash / "files");
    ForceDirectories(trash / "info");
    chmod(trash.c_str(), 0700);
    // The name the file got here also names its info file: a second "a.txt" is kept as "a (2).txt"
    // with "a (2).txt.trashinfo".
    const Path kept = MoveFileToFreeName(path, trash / "files" / path.filename());
    const DateTimeParts now = Now().Parts();
    WriteFileDurably(trash / "info" / (kept.filename().native() + ".trashinfo"),
                     Format("[Trash Info]\nPath=%s\nDeletionDate=%04d-%02d-%02dT%02d:%02d:%02d\n",
                            PercentEncode(fs::absolute(path).native(), "/"), now.year, now.month, now.day, now.hour,
                            now.minute, now.second));
}

Path HiddenTempName(const Path& folder) {
    return folder / (".qx5-" + RandomName() + ".tmp");
}

bool IsHiddenTempName(const Path& file) {
    const std::string name = file.filename().native();
    return name.starts_with(".qx5-") && name.ends_with(".tmp");
}

namespace {
// Must go on starting with ".qx5-", so that `IsHiddenTempName` covers spares too. The reverse
// cannot happen: a plain temporary name continues in hex digits, and "s" is none.
constexpr std::string_view kSparePrefix = ".qx5-spare-";
} // namespace

Path HiddenSpareName(const Path& folder) {
    return folder / (std::string(kSparePrefix) + RandomName() + ".tmp");
}

bool IsHiddenSpareName(const Path& file) {
    const std::string name = file.filename().native();
    return name.starts_with(kSparePrefix) && name.ends_with(".tmp");
}

// No age is checked, so a spare still in use would go as well. A folder that cannot be opened
// gives an empty list.
std::vector<Path> RemoveLeftSpares(const Path& folder) {
    std::vector<Path> removed;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder.native(), error)) {
        if (entry.is_regular_file(error) && IsHiddenSpareName(entry.path()) && fs::remove(entry.path(), error))
            removed.push_back(entry.path());
    }
    return removed;
}

std::vector<Path> RemoveLeftTemporaries(const Path& folder, SystemTime before) {
    std::vector<Path> removed;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder.native(), error)) {
        if (!entry.is_regular_file(error) || !IsHiddenTempName(entry.path()))
            continue;
        const auto file = StatFile(entry.path());
        // A file that vanished since the listing has no info and is skipped, and one written
        // exactly at `before` stays. Old spares are removed here too, as their names pass the test
        // above.
        if (file && file->modified < before && fs::remove(entry.path(), error))
            removed.push_back(entry.path());
    }
    return removed;
}

// Only makes up a name; creating the file is left to the caller.
Path SystemTempName(std::string_view prefix) {
    std::error_code error;
    const Path folder = fs::temp_directory_path(error);
    if (error)
        throw EOSError("GetTempPath failed", error.value());
    return folder / (std::string(prefix) + RandomName() + ".tmp");
}

} // namespace qx5
