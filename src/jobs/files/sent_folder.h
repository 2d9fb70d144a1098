#pragma once

#include "common/oplog/gpid.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/path.h"

#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace qx5 {

/// The bits of `TSentFileFlags::flags`. A special file (a certificate, say) is neither looked for nor moved.
inline constexpr int kSentSignedEERP = 1, kSentSpecialFile = 2;

/// A file that waits for its receipt.
struct TSentFileFlags {
    int flags = 0;
    TGPID fileID = 0;
    std::int64_t fileSize = 0;
    std::string fileName; ///< in the "sent" folder
    std::string fileHash;
    // What a receipt names it by
    std::string virtualName;
    std::string fileDate;
    std::string fileTime;
    int fileTimeCounter = 0;
};

/// A receipt that booked a file of "sent": what it named, and when.
struct TBookedReceipt {
    std::string fileName; ///< the file as it was in "sent"; it went on to "backup"
    std::string bookedAt; ///< "yyyy-mm-dd hh:nn:ss"
};

/// The files of one outgoing folder that were sent and are not acknowledged yet. For any thread.
class TSentFolder {
public:
    explicit TSentFolder(Path outDir);

    static std::string CreateName(const TSentFileFlags& file);

    /// How a new entry reaches the disk: at once, or once the caller has called `SyncEntries`, which it may do on
    /// another thread while it goes on.
    enum class EntrySync { Now, ByCaller };

    /// Registers the file, on disk too. A failure to write is logged, and made up for by the next write.
    void AddFileToSent(const TSentFileFlags& file, EntrySync sync = EntrySync::Now);
    /// Registers a file that is still on its way into "sent" from `from` (empty for a copy), as `AddFileToSent` does.
    /// Until `Arrived`, a receipt for it waits for the move, and validation keeps its entry: to every other user the
    /// entry and the move are one step.
    void AddArrivingFile(const TSentFileFlags& file, Path from, EntrySync sync = EntrySync::Now);
    /// The move of a file registered with `AddArrivingFile` is over. When it failed, the file is still where it came
    /// from, and a receipt takes it from there.
    void Arrived(const std::string& fileName);
    /// Makes the entries added with `EntrySync::ByCaller` last. When the register cannot be synced, it is written
    /// anew, durably; a failure of that too is logged.
    void SyncEntries();
    /// Looks up an EERP by name, date, time and counter. The file leaves the register and moves to "backup"; a file on
    /// its way into "sent" is waited for. A move that fails is logged: the receipt counts all the same. With
    /// `FolderSync::ByCaller` the move lasts once `SettleMoves` has run, or with the register's next write: for the
    /// receipts of a session, which the partner may forget once it has our answer, so that their moves share one sync.
    std::optional<TSentFileFlags> MoveFileToBackup(const TSentFileFlags& receipt, FolderSync sync = FolderSync::Now);
    /// The same for a NERP: its file goes to "backup" too.
    std::optional<TSentFileFlags> MoveFileToError(const TSentFileFlags& receipt) { return MoveFileToBackup(receipt); }

    /// Keeps a receipt that found no file, so that it books the file once that is offered again
    /// (`TakeKeptReceipt`); on disk at once. False when it was kept before.
    bool KeepReceipt(const TSentFileFlags& receipt);
    /// Takes the receipt kept for a file offered by the name, date, time and counter of `offer`; false when none.
    bool TakeKeptReceipt(const TSentFileFlags& offer);

    /// The receipt that booked a file by the name, date, time and counter of `receipt`, among the last
    /// `kBookedRemembered`: a partner that lost our answer sends it again in its next call.
    std::optional<TBookedReceipt> FindBooked(const TSentFileFlags& receipt);
    static constexpr std::size_t kBookedRemembered = 1000;
    /// Remembers that `receipt` booked `fileName` elsewhere than in "sent" (a file that a broken-off transfer left in
    /// the outgoing folder), so that it is known should it come again. On disk with the register's next write.
    void NoteBooked(const TSentFileFlags& receipt, const std::string& fileName);

    /// Takes back an entry whose file never reached the partner, and deletes its copy. False when there is none.
    bool WithdrawFile(const TSentFileFlags& file);
    /// Drops the entries whose files are gone, but not those of files on their way into "sent".
    void Validate();
    void UpdateFile();
    /// Syncs the folders of the moves to "backup" that wait for it; a failure is logged, and they wait on.
    void SettleMoves();

private:
    struct Entry {
        std::string name;
        TSentFileFlags file;
    };
    /// A file registered before its move into "sent" is over.
    struct Arrival {
        Path from;
        bool moving = true; ///< else the move failed, and the file is still at `from`
    };
    using Entries = std::list<Entry>;

    static std::string LineOf(const Entry& entry);
    Path SentDir() const;
    void Load();
    void Put(const Entry& entry);
    Entries::iterator Erase(Entries::iterator entry);
    void Append(const Entry& entry, EntrySync sync);
    void Register(const TSentFileFlags& file, EntrySync sync);
    /// Another file (by its id) of the same name that still waits in "sent" for its receipt moves to a name of its own
    /// there, its entry following it, so that the newcomer takes its place without replacing it.
    void MakeRoomFor(const TSentFileFlags& file, std::unique_lock<std::mutex>& lock);
    /// Says which files of "sent" no entry names: no receipt can find them.
    void ReportStrays();
    void LoadKeptReceipts();
    void SaveKeptReceipts();
    void LoadBookedReceipts();
    void RememberBooked(const std::string& name, const std::string& fileName);
    // With the lock held:
    void SettleMovesLocked();
    void WriteLocked();

    const Path outDir_;
    std::mutex mutex_;
    Entries entries_;
    std::unordered_map<std::string, Entries::iterator> byName_, byFileName_;
    std::unordered_map<std::string, Arrival> arrivals_; ///< by file name
    std::condition_variable arrived_;
    std::map<std::string, std::string> keptReceipts_; ///< their names in the register, and when each came
    /// The receipts that booked a file lately, by their names in the register, and those names oldest first.
    std::unordered_map<std::string, TBookedReceipt> booked_;
    std::deque<std::string> bookedOrder_;
    bool bookedChanged_ = false;
    bool changed_ = false;
    bool appendable_ = true; ///< the file ends with a whole line and lacks no entry
    UnsyncedFolders moved_;  ///< of the moves to "backup" that wait for the register's next write
};

/// Shares one `TSentFolder` for each outgoing folder among all threads.
class TAllSentFolders {
public:
    /// Dropping the pointer gives the folder back, which writes its changes. Throws when the register cannot be read.
    std::shared_ptr<TSentFolder> GetSentFolder(const Path& outDir);

private:
    struct OpenFolder {
        std::unique_ptr<TSentFolder> folder;
        int openCount = 0;
    };

    void PutSentFolder(const Path& key);

    std::mutex mutex_;
    std::map<Path, OpenFolder> folders_;
};

TAllSentFolders& AllSentFolders();

} // namespace qx5
