#pragma once

#include "common/backup/backup_item.h"

#include <stop_token>

namespace qx5 {

/// What an archive backup is asked to do.
struct ZipBackup {
    Path file;
    std::string comment;
    TBackupType type = TBackupType::btManualAndDaily;
    bool lowPriority = true;
};

/// Logs that there can be no backup into `folder`.
void ReportMissingBackupFolder(const Path& folder);

/// One run over the registered items, on the calling thread. An item that fails is logged and skipped.
class BackupExecutor {
public:
    BackupExecutor(std::vector<TBackupFile> items, Path basePath, std::stop_token stop);

    void CopyToFolder(const Path& folder);
    /// An earlier archive of that name is replaced only by a complete one.
    void WriteArchive(const ZipBackup& request);

private:
    void CopyItems(TBackupType type, const AddToBackup& add);
    void CopyItem(const TBackupFile& item, const AddToBackup& add);
    /// Whether the file or folder that a single-source item copies is there.
    bool SourceExists(const TBackupFile& item) const;
    std::vector<Path> FilesOf(const TBackupFile& item) const;
    /// The file's place in a backup: its path below the base path, or its bare name when it lies elsewhere.
    Path RelativePath(const Path& file) const;

    std::vector<TBackupFile> items_;
    Path basePath_;
    std::stop_token stop_;
};

} // namespace qx5
