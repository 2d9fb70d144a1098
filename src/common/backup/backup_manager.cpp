/*
 * Keeps the list of things to back up and starts runs over it, on request or by the daily
 * schedule. The `Register` methods fill `items_`; `Execute` and `ExecuteZip` wrap their work in a
 * function that `Start` runs on a new thread with a copy of that list. `busy_` admits one run at a
 * time and is cleared at the very end of the thread. `TimerProc` first arms the daily backup and
 * later starts it through the same two calls, so a daily run and a manual one exclude each other.
 */
#include "common/backup/backup_manager.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/system/thread_priority.h"
#include "platform/system_info.h"
#include "platform/text_match.h"

#include <cmath>

namespace qx5 {
namespace {

using enum TBackupMethod;

constexpr int MAX_BACKUPS = 5;

// Both in days: how long after its time the daily backup still starts, and how long before it is armed.
constexpr double kLatestStart = 0.4;
constexpr double kArmingTime = 0.5;

// Rounds down, so negative differences wrap round midnight: -0.75 gives 0.25.
double Fraction(double days) {
    return days - std::floor(days);
}

} // namespace

void TBackupManager::RegisterFile(std::string fileName, TBackupType type, BackupHooks hooks) {
    Register({.backupType = type, .method = CopyAFile, .files = {std::move(fileName)}, .hooks = std::move(hooks)});
}

void TBackupManager::RegisterFiles(std::vector<std::string> names, TBackupType type, BackupHooks hooks) {
    Register({.backupType = type, .method = CopyFiles, .files = std::move(names), .hooks = std::move(hooks)});
}

void TBackupManager::RegisterDirectory(std::string dirName, std::string pattern, TBackupType type, bool isNonCritical,
                                       BackupHooks hooks) {
    Register({.backupType = type,
              .method = CopyDirectory,
              .files = {std::move(dirName)},
              .pattern = std::move(pattern),
              .hooks = std::move(hooks),
              .nonCritical = isNonCritical});
}

void TBackupManager::RegisterDataBase(std::string tableName, TBackupType type) {
    Register({.backupType = type, .method = FromDataBase, .files = {std::move(tableName)}});
}

void TBackupManager::RegisterDBDirectory(std::string dirName, std::string pattern, TBackupType type) {
    Register(
        {.backupType = type, .method = CopyDBDirectory, .files = {std::move(dirName)}, .pattern = std::move(pattern)});
}

void TBackupManager::RegisterExternalBackup(TBackupType type, std::vector<std::string> names,
                                            std::function<void(const AddToBackup&)> backup) {
    Register({.backupType = type, .method = ExternalCopy, .files = std::move(names), .OnBackup = std::move(backup)});
}

void TBackupManager::Register(TBackupFile item) {
    // Files and tables are found whatever their case, so two spellings of one name are one item. The first
    // registration holds, with its type.
    const auto same = [&](const TBackupFile& other) {
        // The backup type is not compared, so registering a file again with another type changes
        // nothing, and the hooks of the second registration are dropped with it.
        return other.method == item.method && other.pattern == item.pattern &&
               std::ranges::equal(other.files, item.files,
                                  [](const std::string& a, const std::string& b) { return SameText(a, b); });
    };
    // The other methods are added without a search for duplicates.
    const bool single = item.method == CopyAFile || item.method == CopyDirectory || item.method == FromDataBase;
    if (!single || std::ranges::none_of(items_, same))
        items_.push_back(std::move(item));
}

bool TBackupManager::Execute(const Path& folder, const OperationPtr& parent) {
    const Path target = folder.empty() ? GetDestinationPath() : folder;
    // `target` is captured by value because the thread outlives this call.
    return !target.empty() &&
           Start("QX5 - BackupExecutor", parent, true, [target](BackupExecutor& run) { run.CopyToFolder(target); });
}

bool TBackupManager::ExecuteZip(ZipBackup request, const OperationPtr& parent) {
    // Resolved before the thread starts, so a later change of the current directory has no effect,
    // and a bare file name gains the parent folder that `WriteArchive` has to create.
    request.file = std::filesystem::absolute(request.file);
    return Start("QX5 - BackupExecutor ZIP", parent, request.lowPriority,
                 [request](BackupExecutor& run) { run.WriteArchive(request); });
}

bool TBackupManager::Start(const char* name, const OperationPtr& parent, bool lowPriority,
                           std::function<void(BackupExecutor&)> work) {
    // Tests and sets the flag in one atomic step.
    if (busy_.exchange(true))
        return false;
    // The items and both callbacks are copied here, so the main thread may change the members
    // during the run. Assigning to `thread_` also joins the previous thread, which is quick, as
    // clearing `busy_` was its last step.
    thread_ = std::jthread([this, name, parent, lowPriority, work, items = items_, started = OnStarted,
                            finished = OnFinished](const std::stop_token& stop) {
        SetThreadName(name);
        if (lowPriority)
            LowerThreadPriority(ThreadPriority::Lower);
        {
            const auto link = SysWatch().LinkParallelOp(parent ? parent : SysWatch().BaseOperation());
            const auto operation = SysWatch().BeginOperation("BACKUP");
            try {
                if (started)
                    started();
                BackupExecutor executor(items, DirMan().DataRoot(), stop);
                work(executor);
            } catch (const ESysWatchException&) {
                // The operation log has logged this error already; once is enough.
            } catch (const std::exception& error) {
                LogFault(error, Format("%s %s",
                                       Format(Tr("Fatal error during backup: [%s] %s"), GradeTag(error), error.what()),
                                       Tr("The backup was not finished.")));
            }
        }
        // Reached after a failed backup too, since the errors are caught above. `busy_` is still
        // set here, so a backup requested from inside `OnFinished` is refused.
        if (finished && !stop.stop_requested())
            finished();
        busy_ = false;
    });
    return true;
}

void TBackupManager::Finalize() {
    // Assigning an empty thread requests a stop and joins. It comes before the end of
    // `autoBackup_`, which a daily run uses as its parent operation.
    thread_ = {};
    autoBackup_.End();
}

Path TBackupManager::GetDestinationPath() {
    const std::string folder = Settings().Get(kBackupDestinationPath);
    return folder.empty() ? Path() : DirMan().Decode(folder);
}

Path TBackupManager::GetAutobackupFileName(TAutoBackupFileNameMode mode) {
    const Path folder = DirMan().MakeFolder("$DATA$\\Backup");
    const char* stem = mode == TAutoBackupFileNameMode::fnmStart ? "QX5StartBackup" : "QX5UpdateBackup";
    Path oldest;
    SystemTime oldestTime = SystemTime::max();
    for (int number = 1; number <= MAX_BACKUPS; ++number) {
        const Path file = folder / Format("%s%d.qx5abkp", stem, number);
        const auto info = StatFile(file);
        if (!info)
            return file;
        // The strict comparison keeps the lower number when two files have the same time.
        if (info->modified < oldestTime) {
            oldest = file;
            oldestTime = info->modified;
        }
    }
    return oldest;
}

void TBackupManager::TimerProc() {
    if (!Settings().Get(kDailyBackupActive))
        return;
    const double due = Fraction(Settings().Get(kBackUpTime));
    const double now = Fraction(Now().ToSerial());
    // Arming happens only in the half day before the due time. With a due time of 0.125 (03:00),
    // 0.875 (21:00) gives a fraction of 0.25 and arms; a program started at 0.333 (08:00) gets
    // 0.792 and waits for the next night. Once armed, the backup starts at the first call after
    // 0.125 and before 0.525, so a machine that slept through 03:00 can still catch up.
    if (!isBackupPending_)
        isBackupPending_ = now != due && Fraction(due - now) < kArmingTime;
    else if (now > due && now - due < kLatestStart && !busy_)
        isBackupPending_ = !StartDailyBackup();
}

/// False when it has to be tried again.
bool TBackupManager::StartDailyBackup() {
    if (!autoBackup_.Get())
        autoBackup_ = SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "BACKUPMAN");
    const Path folder = GetDestinationPath();
    // Returning true disarms the schedule, so the error is logged once for this due time and not
    // at every timer call.
    if (folder.empty()) {
        const auto link = SysWatch().LinkParallelOp(autoBackup_.Get());
        ReportMissingBackupFolder(folder);
        return true;
    }
    // The default type of `ZipBackup` selects the same items as the folder copy. The name is
    // fixed, so each daily archive replaces the last.
    if (Settings().Get(kBackupAsZip))
        return ExecuteZip({.file = folder / "QX5_Backup.qx5bkp"}, autoBackup_.Get());
    return Execute(folder, autoBackup_.Get());
}

TBackupManager& Backup() {
    return Service<TBackupManager>();
}

} // namespace qx5
