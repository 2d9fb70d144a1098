#pragma once

#include "platform/path.h"

#include <functional>
#include <string>
#include <vector>

namespace qx5 {

enum class TBackupMethod { FromDataBase, CopyAFile, CopyDirectory, CopyDBDirectory, ExternalCopy, CopyFiles };

/// Which backups include an item.
enum class TBackupType {
    btAll,
    btManualAndDaily,
    btAutomatic, ///< start-up and update backups
};

/// Takes a file into the running backup, at the place that it has below the data root. Throws on failure.
using AddToBackup = std::function<void(const Path& file)>;

/// Called on the backup's thread around the copy of an item, so that its owner can flush or close it.
/// `OnEndBackup` also follows an error.
struct BackupHooks {
    std::function<void()> OnStartBackup;
    std::function<void()> OnEndBackup;
};

/// One registered item. Its names may hold placeholders.
struct TBackupFile {
    TBackupType backupType = TBackupType::btAll;
    TBackupMethod method = TBackupMethod::CopyAFile;
    std::vector<std::string> files; ///< the file, folder or table; or all files of the item
    std::string pattern;
    BackupHooks hooks;
    std::function<void(const AddToBackup&)> OnBackup; ///< `ExternalCopy` only
    bool nonCritical = false;                         ///< a failure is a warning
};

} // namespace qx5
