#pragma once

#include "filterengine/flags/ext_file_flags.h"
#include "foundation/ini_file.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <atomic>
#include <memory>

namespace qx5 {

class TaskLane;
class TExtDirInfo;

/// While one lives on a thread, the consistency test of each entry there looks at its file once, and again only once
/// its table has changed in a way that may change a verdict: for a caller that reads and writes many values of one
/// file in a row, each of which tests the entry. The test reads an entry's file name, size, date and
/// `eff_EERPexpected`, so a write of any of those, a new or removed entry or a load counts as such a change; a write of
/// anything else does not. A change of the file on disk in the meantime is seen by the next one. They nest.
class SingleFileCheck {
public:
    SingleFileCheck();
    ~SingleFileCheck();
    SingleFileCheck(const SingleFileCheck&) = delete;
    SingleFileCheck& operator=(const SingleFileCheck&) = delete;

private:
    friend class TExtDirInfo;
    struct Seen {
        std::uint64_t version; ///< of the table when it was seen; no two tables share one
        TGPID gpid;
        bool holds;
    };

    static std::optional<bool> Held(std::uint64_t version, TGPID gpid);
    static void Note(std::uint64_t version, TGPID gpid, bool holds);

    std::vector<Seen> seen_;
    SingleFileCheck* outer_;
};

/// The per-file flags of one folder, in memory: its "ExtFileFlags.ini", with a section for each process id.
/// Failures to load or save are logged, never thrown.
class TExtDirInfo {
public:
    /// How a file that is open for writing is registered again: see `Register`.
    enum class Match { Exact, Consistent };

    /// With `writes`, the writes that changes call for are made there, in their order, so that the one who changes
    /// an entry need not wait for the disk; the lane must outlive the table.
    explicit TExtDirInfo(Path folder, TaskLane* writes = nullptr);

    /// An entry that `gpid` has already stays if it names this file and matches it; otherwise its values go.
    void Register(TGPID gpid, const FileInfo& file, Match match);
    void Remove(TGPID gpid);
    /// Removes the entry when it no longer holds.
    bool IsConsistentData(TGPID gpid);
    /// Removes every entry that no longer holds.
    void Cleanup();

    /// Of the entries with that name, the first that fits the file as it is now, or else the first that does not wait
    /// for a receipt. One that waits for a receipt holds for its own file whatever becomes of it, but no other file
    /// that comes under its name takes it over.
    std::optional<TGPID> Find(const std::string& fileName) const;
    std::vector<std::string> FileNames() const;

    std::string Read(TGPID gpid, TExtFileVar variable) const;
    /// Throws `EConvertError` for a text that is no number; but such a file date is 0.
    std::int64_t ReadNumber(TGPID gpid, TExtFileVar variable) const;
    /// An empty text deletes the key.
    void Write(TGPID gpid, TExtFileVar variable, std::string_view text);
    /// Empty for 0.
    static std::string StoredNumber(std::int64_t value);
    std::uint32_t ReadFlags(TGPID gpid) const;
    void WriteFlags(TGPID gpid, std::uint32_t flags);

    /// Every tenth change writes the file, on the lane when there is one, and an urgent one at once. A large table
    /// waits for the timer, or for more changes than it has entries: else a job of many files would take quadratic
    /// time.
    void CountChange();
    void CountUrgentChange();
    /// Writes the file now, after the writes that wait on the lane. False when that failed.
    bool Flush();
    /// Writes changes that have waited. True when the folder was idle for long and is closed now.
    bool OnTimer();
    /// Cleans up and writes the file, or deletes it when it has no entries.
    bool Close();

private:
    bool Load();
    /// Hands the file's text to the lane; a failure there is logged, and the next flush writes it again.
    void FlushOnLane();
    /// Waits for the lane's writes; true when one of this table failed since, which the file then lacks.
    bool AwaitLane();
    bool IsLarge() const;
    void Erase(TGPID gpid);
    void ForgetName(TGPID gpid);
    std::vector<TGPID> Ids() const;
    bool Fits(TGPID gpid, const std::optional<FileInfo>& file) const;
    bool Holds(TGPID gpid, const std::optional<FileInfo>& file) const;
    bool AwaitsReceipt(TGPID gpid) const;
    std::optional<FileInfo> FileOf(TGPID gpid) const;
    void LogFailure(const std::string& pattern, const std::exception& error) const;
    /// A new version, after a change to the entries that may change the verdict of the consistency test of one.
    void Changed();

    Path folder_;
    TMyMemIniFile ini_;
    std::multimap<std::string, TGPID> idsByName_;
    bool loaded_ = false; ///< a file that could not be read is never written over
    int changes_ = 0;
    SteadyTime since_ = SteadyNow();
    TaskLane* writes_;
    std::uint64_t version_ = 0; ///< see `Changed`
    std::shared_ptr<std::atomic<bool>> laneFailed_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace qx5
