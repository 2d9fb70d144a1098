#pragma once

#include "filterengine/flags/ext_dir_info.h"
#include "filterengine/model/meta_data.h"
#include "foundation/task_lane.h"
#include "foundation/timer.h"
#include "platform/file_stream.h"

#include <mutex>

namespace qx5 {

/// What is known about the files in partner folders beyond their content, for any thread. Each folder keeps it in its
/// "ExtFileFlags.ini", which stays in memory while it is in use and is written within seconds of a change, by a thread
/// of its own where a change calls for it, so that whoever changes an entry need not wait for the disk.
/// File names are compared exactly. Reading never makes a file.
class TExtFileInfo {
public:
    enum class Create { No, Yes };

    TExtFileInfo();
    ~TExtFileInfo();

    /// None unless the file exists and an entry names it (see `TExtDirInfo::Find`). Whether that entry still holds is
    /// not tested.
    IExtFileFlags GetExtFlagsOfFile(const Path& file);
    /// The process id of the entry that names the file; 0 when there is none.
    TGPID GetGID(const Path& file);
    /// The names in the folder's entries, after those that no longer hold were removed.
    std::vector<std::string> GetFiles(const Path& folder);

    /// Registers the file, with its size and time, under `gpid`. None when there is no such file.
    IExtFileFlags HandleNewFile(const Path& file, TGPID gpid);
    /// The same for a file that is being written, perhaps under another name. An entry that expects an EERP stays.
    TExtFileFlags HandleNewFile(const Path& file, TGPID gpid, const TFileStreamEx& opened);
    /// The same for a file that was moved, with all that its entry held.
    IExtFileFlags HandleNewFile(const Path& file, const TExtFileFlagsBuf& buffer);
    /// Removes the entry `gpid` from the folder of `file`.
    void HandleDeleteFile(TGPID gpid, const Path& file);

    /// Writes the folder's changes now, as whoever stores something that relies on them must. False when that failed.
    bool Flush(const Path& folder);
    /// The timer's work: writes changes that have waited, and releases idle folders.
    void OnTimer();

private:
    friend class TExtFileFlags;

    /// A folder's table, or none, with the lock that guards them all.
    struct LockedTable {
        std::unique_lock<std::mutex> lock;
        TExtDirInfo* table;

        explicit operator bool() const { return table != nullptr; }
        TExtDirInfo* operator->() const { return table; }
    };
    LockedTable Open(const Path& folder, Create create = Create::No);

    /// Around the tables. Every member and every entry (`TExtFileFlags`) takes it for one step and calls no other
    /// member while it holds it. Its order: a caller's locks (the job list's, a session's), this lock, then what a
    /// table uses: its file, and the lane, whose writes are waited for under it and which never takes it.
    std::mutex mutex_;
    TaskLane writes_; ///< where the tables write what their changes call for, before the tables go
    std::map<Path, TExtDirInfo> folders_;
    std::optional<TThreadedTimer> releaseTimer_;
};

TExtFileInfo& ExtFileInfo();

/// Sets every flag of the file's entry as "1" or "0", and every variable that has a value. Nothing without an entry.
void GetMetaDataFromExtFileFlags(const Path& file, TMetaDataList& metaData);
/// Registers the file anew under `gpid`, with the flags and variables that the metadata holds. Nothing for id 0.
void SaveMetaDataToExtFileFlags(const Path& file, const TMetaDataList& metaData, TGPID gpid);

} // namespace qx5
