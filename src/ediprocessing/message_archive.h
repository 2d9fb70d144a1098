#pragma once

#include "common/oplog/gpid.h"
#include "ediprocessing/archive_identities.h"
#include "ediprocessing/archive_lock.h"
#include "foundation/db/data_base.h"
#include "platform/date_time.h"
#include "platform/file_stream.h"

#include <functional>
#include <map>
#include <memory>
#include <span>

namespace qx5 {

/// The fields of "MessageLog.dbf" in their order.
namespace msglog {
inline constexpr std::string_view TDATE = "TDATE", SENDER = "SENDER", TYP = "TYP", STARTIDX = "STARTIDX",
                                  ENDIDX = "ENDIDX", ID1 = "ID1", CUSTNO = "CUSTNO", RECEIVER = "RECEIVER", ID2 = "ID2",
                                  MSGCOUNT = "MSGCOUNT", GPID = "GPID", SRCDATE = "SRCDATE", SRCEXTRA = "SRCEXTRA",
                                  PRNSTATE = "PRNSTATE", PRNWHEN = "PRNWHEN", SNDSTATE = "SNDSTATE",
                                  SNDWHEN = "SNDWHEN", SNDEXTRA = "SNDEXTRA", XRPSTATE = "XRPSTATE",
                                  XRPWHEN = "XRPWHEN", XRPEXTRA = "XRPEXTRA", EXPSTATE = "EXPSTATE",
                                  EXPWHEN = "EXPWHEN", EXPEXTRA = "EXPEXTRA";
}

/// A message that `TMessageArchive::ReadMessages` is asked for.
struct ArchiveMessageRef {
    int dbIndex = 0;
    RecNo record = 0;
    int msgIndex = -1; ///< the message's index in its file, -1 for the whole file
};

/// Takes a message that was read, by its position among those asked for; none when it could not be read. The data
/// lasts until the call returns. False stops the reading.
using ArchiveMessageVisitor = std::function<bool(std::size_t position, std::optional<BytesView> data)>;

/// Asked whether an entry of the same identification may be replaced.
using TQueryDBOverwrite = std::function<bool()>;

/// Where an archived message went.
struct ArchivedMessage {
    RecNo record;               ///< of the single message, or of the interchange's parent
    bool replacedEntry = false; ///< an entry of the same identification was replaced
    UniqueInfo info;
};

/// The tables of master data beside the archive (addresses, articles, unloading points, carriers, stores,
/// packages), which mapping scripts fill and printouts and labels read.
std::vector<std::string_view> MasterTableNames();

/// The message archive: the raw bytes in "Messages.dat", a record for each message (and a parent for an interchange)
/// in "MessageLog.dbf", both in "$DBASE$", and their rotated copies in "$DBASE$\Backup" (index n >= 1).
///
/// A message is appended to the data file and made durable before its records are written, so that a crash leaves at
/// worst some bytes that no record points at.
///
/// Its lock (`ArchiveLock`) is plain, not re-entrant, and shared by the inbox, the outbox and the archive list
/// (`TMessageList`), whose changes write archive records. A public member takes it for itself and calls no other public
/// member under it; a step for a caller that holds it already, such as the store of a message with the rotation before
/// it and the list entry after it, says so in its name ("…Locked") and is handed an `ArchiveLockHeld`.
///
/// Lock order, outer before inner:
///  1. the locks of those who store messages while holding their own: the automation manager's, which the EDI thread
///     holds over a whole import or export (`TAutomationManager`);
///  2. this lock, which a backup holds from its start to its end;
///  3. what the archive and its lists call while it is held: the table files (`TDataBase`, `DBMan`), the settings, the
///     partner registry and the job list, where a message that is sent becomes a job, the files' flags
///     (`ExtFileInfo`), the operation log;
///  4. leaves: the lists' change queues, whose screens hear of a change on their own thread afterwards.
/// None of these calls the archive or a list. The web listing's own lock (`TMessageList::ToXML`) is never held together
/// with this one. Nobody asks the operator anything while holding it: `EdiMessageStore::Add` lets it go
/// while it asks whether an entry may be replaced.
class TMessageArchive {
public:
    explicit TMessageArchive(Path folder);
    ~TMessageArchive();

    /// Creates the folder and the missing tables; false, with an error in the log, when it fails.
    bool AllFilesAvailable();

    ArchiveLock& Mutex() { return mutex_; }
    const Path& Folder() const { return folder_; }
    Path TableFile(int dbIndex) const;
    Path DataFile(int dbIndex) const;

    /// Whether the next message of `bytes` goes into a fresh archive; says why in the log.
    bool RotationDue(std::int64_t bytes, int maxEntries, std::int64_t maxBytes);
    bool RotationDueLocked(const ArchiveLockHeld& held, std::int64_t bytes, int maxEntries, std::int64_t maxBytes);
    /// Renames the current archive into the next free index and starts an empty one. -1, with a warning, when it
    /// fails; the old archive is then kept.
    int BackupMessageLog();
    int BackupMessageLogLocked(const ArchiveLockHeld& held);

    /// Archives the data from the stream's position to its end, in the current archive, with the identifications
    /// read from its messages beforehand. None, with an error in the log, when it fails. The stream is at 0
    /// afterwards. `queryOverwrite` is asked under the lock: it must not wait for anybody who might take it.
    std::optional<ArchivedMessage> Store(Stream& data, std::string_view partnerID, const ArchiveIdentities& identities,
                                         TGPID gpid, DateTime now, const TQueryDBOverwrite& queryOverwrite);
    std::optional<ArchivedMessage> StoreLocked(const ArchiveLockHeld& held, Stream& data, std::string_view partnerID,
                                               const ArchiveIdentities& identities, TGPID gpid, DateTime now,
                                               const TQueryDBOverwrite& queryOverwrite);

    /// The single or parent record with this identification, in the current archive or a rotated one.
    std::optional<RecNo> MessageInDB(const UniqueInfo& info, std::string_view partnerID, int dbIndex = 0);
    std::optional<RecNo> MessageInDBLocked(const ArchiveLockHeld& held, const UniqueInfo& info,
                                           std::string_view partnerID, int dbIndex = 0);

    /// Reads the data of a record (a child's is that of its parent) into `target`: the whole interchange for a
    /// message index of -1, else the one message. False, with an error in the log, when it cannot.
    bool GetMessageFromDB(int dbIndex, RecNo record, int msgIndex, Stream& target);
    /// Reads many messages as `GetMessageFromDB` reads one, for searches over a whole view: in the order of the
    /// archive, a batch at a time, each table and data file opened once for a batch. The lock is taken for each batch
    /// and not while `visit` runs, so that storing goes on meanwhile.
    void ReadMessages(std::span<const ArchiveMessageRef> messages, const ArchiveMessageVisitor& visit);

    /// Whether the last `Store` failed for a fault here, such as a full disk, rather than in the data.
    bool LastStoreFailedLocally() const { return lastStoreFailedLocally_; }
    void SetLocalFailure(bool failed) { lastStoreFailedLocally_ = failed; }

    /// Before a backup copies the files, and before the archive is rotated.
    void CloseDataFile();
    void CloseDataFileLocked(const ArchiveLockHeld& held);
    /// The data file of archive `dbIndex`, for reading under the lock: the current one stays open; a rotated one is
    /// opened into `backupFile`.
    TFileStreamEx& DataFileOf(const ArchiveLockHeld& held, int dbIndex, std::unique_ptr<TFileStreamEx>& backupFile);

private:
    struct Slot {
        RecNo record = 0; ///< 0 for a record to append
    };
    using Key = std::string;

    static Key KeyOf(const UniqueInfo& info, std::string_view partnerID);
    void LoadIndex(TDataBase& table);
    std::vector<RecNo> ChainOf(TDataBase& table, RecNo parent);
    TFileStreamEx& OpenDataFile();
    std::int64_t AppendData(Stream& data);
    void FinishInterruptedRotation();

    Path folder_;
    ArchiveLock mutex_; ///< see the lock order above
    std::unique_ptr<TFileStreamEx> dataFile_;
    /// Single and parent records of the current archive by their identification; built at the first store.
    std::optional<std::map<Key, RecNo>> index_;
    bool lastStoreFailedLocally_ = false;
};

} // namespace qx5
