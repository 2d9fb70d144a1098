#pragma once

#include "common/oplog/gpid.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/files/file_line.h"

#include <list>
#include <optional>

namespace qx5 {

/// Tells a copy that this program stored apart from another file that has come under the same name since.
struct StoredFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;

    /// Of the file as it is now; all zero when there is none.
    static StoredFileId Of(const Path& file);
    bool operator==(const StoredFileId&) const = default;
};

/// One virtual file received from a partner.
struct ReceivedFile {
    enum class State {
        Publishing, ///< the data is whole under a hidden name; the file may or may not have its own name yet
        Stored,     ///< published and booked; its receipt is owed or sent
    };
    VirtualFileId id;
    Path path; ///< where it was published
    StoredFileId stored;
    TGPID gpid = 0;
    State state = State::Publishing;
    /// The receipt was queued when the file was stored (not later by the post-processing): once it is no longer
    /// owed, the partner has had it.
    bool receiptAtReception = false;
    /// The receipt queued as the file was stored, kept here until the queue has it on disk: a crash before that
    /// leaves it in the record, which queues it again when no receipt for it is owed.
    std::optional<TEERPInfo> receipt;
};

/// The virtual files last received from each partner, so that a file offered again is told from a new one: by name,
/// date, time and counter (RFC 5024, 5.3.3). A file per partner, each change added to it durably before the step that
/// it announces. It holds the last `kept` files of a partner. A damaged record is kept aside, reported and started
/// afresh: it costs only the duplicate check of the files it held. For any thread.
///
/// The receipt queued for a file as it is stored comes to the disk with the file's entry, in place of two syncs of its
/// own in the queue: the entry keeps it until the partner has confirmed it, and so stays beyond the number kept.
///
/// A session asks about every file offered and books each one twice, so the records of the partners last used stay
/// read, and are read again only once their file on disk is no longer the one last read or written.
///
/// Each partner's record has a lock of its own, held across its reads, writes and syncs: a sync of one partner's
/// record, which may wait for every other file being written to the disk, holds up no other partner's offer. The lock
/// of the list of records held is taken only to find, pin and let go of a record, never while a record's lock is
/// waited for or a file is touched. A record's lock may be held while the receipts' queue takes its own.
class ReceivedFiles {
public:
    static constexpr std::size_t kKept = 1000;

    /// When a change must be on disk.
    enum class Durability {
        Now,
        /// With the record's next change, or when `WriteOutstanding` runs, whichever comes first.
        WithNextChange,
        /// With the record's next change that is written, or when `WriteAll` runs.
        Eventually,
    };

    explicit ReceivedFiles(std::size_t kept = kKept);

    std::optional<ReceivedFile> Find(const std::string& keyCode, const VirtualFileId& id) const;
    /// Adds or replaces the entry of `file.id`.
    void Put(const std::string& keyCode, const ReceivedFile& file, Durability when = Durability::Now) const;
    void Remove(const std::string& keyCode, const VirtualFileId& id) const;
    /// The partner has confirmed `receipt`: the entry that keeps it lets it go, on disk by the end of the session. A
    /// crash before may queue it once more, as a crash between the confirmation and the deletion of the receipt
    /// reaching the disk always could.
    void ReceiptTaken(const std::string& keyCode, const TEERPInfo& receipt) const;

    /// Reads the records of these partners: a receipt that a crash lost is queued again before their receipts go.
    void Recall(const std::vector<std::string>& keyCodes) const;
    /// The queue could not take a receipt that the partner's record keeps: from its next use on, until that succeeds,
    /// the record queues every receipt that it keeps and the queue lacks. Throws when the record cannot be read.
    void LookForLostReceipts(const std::string& keyCode) const;
    /// At the program's start, before any session reads them: queues again every receipt that a record keeps and the
    /// queue lacks, so that a receipt that a crash took from the queue after our EFPA is owed to its partner at once.
    /// Reads in full only the records with a line that keeps a receipt; what cannot be read or queued is reported, and
    /// left to the next look at that record.
    void QueueLostReceipts() const;

    /// Writes every change that must be on disk before a receipt leaves. Throws when a record cannot be written; the
    /// others are written all the same.
    static void WriteOutstanding() { Write(false); }
    /// Writes every change that waits, at the end of a session.
    static void WriteAll() { Write(true); }
    /// What a crash leaves, for tests: the records are read again from disk, and the changes that waited are gone.
    static void ForgetUnwritten();

private:
    struct Record;
    struct Holding;
    class Use;

    static Holding& Held();
    /// The record of `file`, held, first in line and pinned: it stays held until it is let go.
    static Record& Pinned(const Path& file);
    static void LetGo(Record& record);
    Path FileOf(const std::string& keyCode) const;
    /// The partner's record, locked, as it stands on disk with the changes that wait.
    Use Load(const std::string& keyCode) const;
    /// Reads the file into the record, the last `kept` files; a damaged one is kept aside, reported, and leaves the
    /// record empty. A receipt that it keeps for a file that stands and that the queue lacks is queued again.
    static void Read(const std::string& keyCode, Record& record, std::size_t kept);
    static void QueueLostReceiptsOf(const std::string& keyCode, const Record& record);
    /// The same for a record held, which a failure leaves to look again at its next use.
    static void QueueKeptReceipts(const std::string& keyCode, Record& record);
    static void Write(bool all);
    /// Writes the record anew.
    static void Save(Record& record);
    /// Writes the changes that wait: added at the end, or with the record written anew.
    static void Flush(Record& record);

    Path workDir_;
    std::size_t kept_;
};

} // namespace qx5
