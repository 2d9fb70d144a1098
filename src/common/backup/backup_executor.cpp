/*
 * Runs one backup over a fixed list of items, either into a folder or into a ZIP archive. Both
 * entry points make sure of the destination folder, then give `CopyItems` a callback that stores a
 * single file, so the choice of items and the handling of errors are the same for both. Each
 * chosen item passes through its start hook, `CopyItem` and its end hook. The stop token is looked
 * at between items and between the files of an item, so an item cut short still gets its end hook.
 */
#include "common/backup/backup_executor.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "foundation/db/db_manager.h"
#include "platform/archive/zip_writer.h"
#include "platform/folder_listing.h"

namespace qx5 {
namespace {

using enum TBackupMethod;

// `create_directories` returns false for a folder that is already there as well as for a failure,
// so its result and error code are ignored and the check afterwards decides.
bool MakeBackupFolder(const Path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (DirectoryExists(folder))
        return true;
    ReportMissingBackupFolder(folder);
    return false;
}

/// `shown` names the table in the log: itself, or the folder of tables that it was found in.
void CopyTable(const Path& table, const Path& shown, const AddToBackup& add) {
    try {
        // Both calls share one try block: when the first throws, the second is skipped and the
        // table is logged once.
        const auto master = DBMan().GetHeadMaster(table);
        master->BackupDataBase(add);
        master->BackupQuery(add);
    } catch (const std::exception& error) {
        SysWatch().ErrorFmt(Tr("Failed to create backup of data base \"%s\": %s"), shown, error.what());
    }
}

void CopyPlainFile(const Path& file, bool nonCritical, const AddToBackup& add) {
    try {
        add(file);
    } catch (const std::exception& error) {
        // Checked after the failure rather than before the copy, because a file can vanish at any
        // moment in between.
        if (!FileExists(file))
            return; // its owner has removed it since it was listed
        SysWatch().Post(
            nonCritical ? TSWMessageType::smtWarning : TSWMessageType::smtError,
            Format(Tr("Failed to create backup of file \"%s\": [%s] %s"), file, GradeTag(error), error.what()));
    }
}

/// Runs one of an item's hooks, or its copy; a failure does not end the backup.
void Attempt(const TBackupFile& item, const std::function<void()>& step) {
    try {
        // Hooks are optional, and calling an empty `std::function` would throw.
        if (step)
            step();
    } catch (const std::exception& error) {
        SysWatch().ErrorFmt(Tr("Fatal error during backup procedure: [%s] %s"),
                            item.files.empty() ? std::string() : item.files.front(), FaultText(error));
    }
}

} // namespace

void ReportMissingBackupFolder(const Path& folder) {
    SysWatch().ErrorFmt(Tr("Backup failed. Backup directory \"%s\" is missing and cannot be created. Please check "
                           "backup settings and/or file permissions."),
                        folder);
}

BackupExecutor::BackupExecutor(std::vector<TBackupFile> items, Path basePath, std::stop_token stop)
    : items_(std::move(items)), basePath_(std::move(basePath)), stop_(std::move(stop)) {}

void BackupExecutor::CopyToFolder(const Path& folder) {
    SysWatch().Status(Format(Tr("Copying the !QX5 data into the folder \"%s\"."), folder));
    if (!MakeBackupFolder(folder))
        return;
    // A copy into a folder is a manual or a daily backup, and holds what an archive of those holds: the protocols and
    // the message archive too.
    CopyItems(TBackupType::btManualAndDaily, [&](const Path& file) {
        // With the base path `/data`, the file `/data/in/a.txt` goes to `in/a.txt` below `folder`.
        // That subfolder may not exist yet, so it is made before the copy.
        const Path copy = folder / RelativePath(file);
        ForceDirectories(copy.parent_path());
        CopyFileReplacing(file, copy);
    });
    // Items that failed have been logged by now and do not hold this message back; a stop does.
    if (!stop_.stop_requested())
        SysWatch().Status(Tr("!QX5 data backup finished."));
}

void BackupExecutor::WriteArchive(const ZipBackup& request) {
    SysWatch().Status(Format(Tr("Creating !QX5 data backup (\"%s\")."), request.file));
    if (!MakeBackupFolder(request.file.parent_path()))
        return;
    ZipWriter zip(request.file, request.comment);
    CopyItems(request.type, [&](const Path& file) { zip.Add(file, RelativePath(file)); });
    // The order matters: after a stop `Commit` is not called at all, so a partial archive never
    // takes the place of an earlier one.
    if (!stop_.stop_requested() && zip.Commit(stop_))
        SysWatch().Status(Tr("!QX5 data backup finished."));
}

void BackupExecutor::CopyItems(TBackupType type, const AddToBackup& add) {
    SysWatch().ProgressInit(std::ssize(items_));
    for (const TBackupFile& item : items_) {
        if (stop_.stop_requested())
            break;
        // Counted before the checks below, so that skipped items move the progress on too and the
        // total of `items_` is reached.
        SysWatch().Progress();
        if (item.backupType != TBackupType::btAll && item.backupType != type)
            continue;
        if (!SourceExists(item))
            continue; // nothing to copy, so nothing for its owner to close and reopen
        // Three separate attempts: a start hook that throws prevents neither the copy nor the end
        // hook, and a failed copy is still followed by the end hook.
        Attempt(item, item.hooks.OnStartBackup);
        Attempt(item, [&] { CopyItem(item, add); });
        Attempt(item, item.hooks.OnEndBackup);
    }
    SysWatch().ProgressMax();
}

void BackupExecutor::CopyItem(const TBackupFile& item, const AddToBackup& add) {
    // The owner's function gets `add` directly, so the names of such an item are not resolved
    // here. What it throws is logged by `Attempt`.
    if (item.method == ExternalCopy)
        return item.OnBackup(add);
    for (const Path& file : FilesOf(item)) {
        if (stop_.stop_requested())
            return;
        if (item.method == FromDataBase)
            CopyTable(file, file, add);
        else if (item.method == CopyDBDirectory)
            CopyTable(file, file.parent_path(), add);
        else
            CopyPlainFile(file, item.nonCritical, add);
    }
}

bool BackupExecutor::SourceExists(const TBackupFile& item) const {
    // Must come first, since `front()` needs a name. A `CopyFiles` item with an empty list still
    // gets its hooks called.
    if (item.files.empty())
        return item.method == CopyFiles || item.method == ExternalCopy;
    const Path source = DirMan().Locate(item.files.front());
    switch (item.method) {
    case CopyAFile:
    case FromDataBase: return FileExists(source);
    case CopyDirectory:
    case CopyDBDirectory: return DirectoryExists(source);
    default: return true; // each of several files is looked for on its own
    }
}

std::vector<Path> BackupExecutor::FilesOf(const TBackupFile& item) const {
    std::vector<Path> files;
    for (const std::string& name : item.files) {
        const Path path = DirMan().Locate(name);
        // Folder items are listed at the time of the copy, so files added since registration are
        // included. Names with a leading dot, such as `.lock`, are left out.
        if (item.method == CopyDirectory || item.method == CopyDBDirectory) {
            for (const FileInfo& file : ListFolder(path, item.pattern, {.internalNames = true}))
                if (!file.name.starts_with('.'))
                    files.push_back(path / file.name);
        } else if (FileExists(path)) {
            files.push_back(path);
        }
    }
    return files;
}

Path BackupExecutor::RelativePath(const Path& file) const {
    // Compares the paths as text, without touching the disk. From the base `/data`, `/other/b.txt`
    // becomes `../other/b.txt` and is reduced to `b.txt`; paths on different drives give an empty
    // result and end the same way.
    const Path relative = file.lexically_relative(basePath_);
    return relative.empty() || *relative.begin() == ".." ? file.filename() : relative;
}

} // namespace qx5
