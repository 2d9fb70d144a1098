#pragma once

#include "common/backup/backup_executor.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/setting.h"

#include <atomic>
#include <thread>

namespace qx5 {

/// The time of the daily backup, as a fraction of the day.
inline constexpr Setting<double> kBackUpTime{"Odette|Backup|BackUpTime", 0};
inline constexpr Setting<std::string> kBackupDestinationPath{"Odette|Backup|DestinationPath"};
inline constexpr Setting<bool> kDailyBackupActive{"Odette|Backup|DailyBackupActive", false};
inline constexpr Setting<bool> kBackupAsZip{"Odette|Backup|BackupAsZip", false};

enum class TAutoBackupFileNameMode { fnmUpdate, fnmStart };

/// Copies the data that modules have registered into a folder or a ZIP archive. A backup runs on a thread of its
/// own, and one at a time. Main thread only. Names may hold placeholders.
class TBackupManager {
public:
    using enum TBackupType;

    ~TBackupManager() { Finalize(); }

    // What is registered while a backup runs is in the next one.
    void RegisterFile(std::string fileName, TBackupType type = btAll, BackupHooks hooks = {});
    void RegisterFiles(std::vector<std::string> names, TBackupType type = btAll, BackupHooks hooks = {});
    void RegisterDirectory(std::string dirName, std::string pattern, TBackupType type = btAll,
                           bool isNonCritical = false, BackupHooks hooks = {});
    void RegisterDataBase(std::string tableName, TBackupType type = btAll);
    void RegisterDBDirectory(std::string dirName, std::string pattern, TBackupType type = btAll);
    /// `backup` copies the item itself, on the backup's thread.
    void RegisterExternalBackup(TBackupType type, std::vector<std::string> names,
                                std::function<void(const AddToBackup&)> backup);

    /// Starts a backup into `folder`, or else the configured one. False while one runs, or when there is no folder.
    bool Execute(const Path& folder = {}, const OperationPtr& parent = {});
    /// Starts an archive backup. False while one runs.
    bool ExecuteZip(ZipBackup request, const OperationPtr& parent = {});
    bool Busy() const { return busy_; }
    /// Ends a running backup and waits for it. The hooks' owners may go after this.
    void Finalize();

    /// The configured folder; empty when there is none.
    static Path GetDestinationPath();
    /// The first free one of five names in "$DATA$\Backup", or else the oldest.
    static Path GetAutobackupFileName(TAutoBackupFileNameMode mode);

    /// The daily schedule; to be called about once a second.
    void TimerProc();

    /// Both run on the backup's thread; `OnFinished` not after a backup that was ended early.
    std::function<void()> OnStarted;
    std::function<void()> OnFinished;

private:
    void Register(TBackupFile item);
    bool Start(const char* name, const OperationPtr& parent, bool lowPriority,
               std::function<void(BackupExecutor&)> work);
    bool StartDailyBackup();

    std::vector<TBackupFile> items_;
    bool isBackupPending_ = false;
    OperationScope autoBackup_;
    std::atomic<bool> busy_ = false;
    std::jthread thread_;
};

TBackupManager& Backup();

} // namespace qx5
