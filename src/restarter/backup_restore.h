#pragma once

#include "platform/date_time.h"
#include "platform/path.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qx5 {

/// One automatic backup of the configuration, as the restore page lists it.
struct TUpdateItem {
    Path fileName;
    std::string reason; ///< the archive's comment
    SystemTime date;    ///< the file's modification time
};

/// How the list of automatic backups is sorted; reasons compare exactly.
enum class BackupOrder { DateAscending, DateDescending, ReasonAscending, ReasonDescending };

/// The readable "*.qx5abkp" archives in `folder`, sorted by `order`. A damaged archive is left out.
std::vector<TUpdateItem> ListAutomaticBackups(const Path& folder, BackupOrder order = BackupOrder::DateAscending);
void SortBackups(std::vector<TUpdateItem>& items, BackupOrder order);

/// A file the operator may pick as a full data backup: it exists and ends in ".qx5bkp", whatever its case.
bool IsDataBackupFile(const Path& file);

/// What a restore reports while it runs, on the calling thread.
struct RestoreEvents {
    std::function<void(const std::string& line)> line;
    std::function<void(std::uint64_t total, std::uint64_t processed)> progress;
};

/// Restores a data backup into `dataFolder` and gives the number of entries restored, folders included.
///
/// Every file is written beside its target, and all of them are put in place together once the whole archive has
/// been read: an archive that breaks off or a full disk leaves the data as it was. Entries that would land outside
/// the data folder (absolute or ".." names, links, and folders named after a Windows drive) are reported and left
/// out, as are the few files that belong to the installation rather than to its data, and read-only targets.
/// Throws with the reason when the archive cannot be read or a file cannot be written.
int RestoreDataBackup(const Path& archive, const Path& dataFolder, const RestoreEvents& events = {});

} // namespace qx5
