#pragma once

#include "common/oplog/gpid.h"
#include "jobs/files/file_line.h"
#include "platform/claim_table.h"
#include "platform/folder_listing.h"
#include "platform/stream.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace qx5 {

class TEERPManager;

/// A receipt that one session is sending. Unless it is confirmed, it is owed again when this object ends.
class ClaimedEERP {
public:
    ClaimedEERP(const TEERPManager& queue, TEERPInfo info, Path file, FileClaim claim)
        : queue_(&queue), info_(std::move(info)), file_(std::move(file)), claim_(std::move(claim)) {}

    const TEERPInfo& Info() const { return info_; }
    /// The partner has taken it: it leaves the queue. Throws when it cannot be deleted.
    void Confirm();

private:
    const TEERPManager* queue_;
    TEERPInfo info_;
    Path file_;
    FileClaim claim_;
};

/// Which receipts a session can send: old protocol levels have no NERP.
enum class Receipts { All, EERPOnly };

/// A receipt as its file in the queue holds it, and back; none when a key that every receipt is written with is
/// missing.
Bytes ReceiptText(const TEERPInfo& info);
std::optional<TEERPInfo> ReceiptFromText(BytesView text, const std::string& keyCode);

/// The queue of owed receipts, a file each. For any thread.
class TEERPManager {
public:
    using KeyCodes = std::vector<std::string>;

    /// When a receipt stored must be on disk.
    enum class Durability {
        Now,
        /// Written and named at once and left to the system to put on disk: for a caller that keeps the receipt on
        /// disk by other means until it is confirmed, and stores it again should the queue have lost it.
        KeptElsewhere,
    };

    TEERPManager();

    /// Returns once the receipt is on disk, or with `KeptElsewhere` once it is in the queue; throws when it cannot be.
    /// A `spare` made through `ChangeQueueFolder` takes the receipt, so that no file need be made for it; it is the
    /// queue's then.
    void StoreEERP(std::string_view keyCode, const TEERPInfo& info, Durability when = Durability::Now,
                   std::optional<Path> spare = std::nullopt) const;
    /// Where the queue's files are.
    const Path& QueueFolder() const { return workDir_; }
    /// Runs `change`, the making or removal of an empty hidden file in `QueueFolder`, without the next look-up having
    /// to list the folder anew.
    void ChangeQueueFolder(const std::function<void()>& change) const {
        OwnChange(change, [] {});
    }
    /// Whether the queue holds a whole receipt, of either kind, under the name that `info` gives it.
    bool Holds(std::string_view keyCode, const TEERPInfo& info) const;
    /// Whether any receipt is owed to the partner, even one that is being sent.
    bool HasStoredEERP(const std::string& keyCode) const;
    /// Whether `GetNextEERPtoSend` would find one.
    bool EERPAvailable(const KeyCodes& keyCodes, Receipts which = Receipts::All) const;
    std::optional<ClaimedEERP> GetNextEERPtoSend(const KeyCodes& keyCodes, Receipts which = Receipts::All) const;
    /// The EERP still owed to the partner for the virtual file `id` (name, date, time and counter: RFC 5024, 5.3.3),
    /// even one that is being sent: the file was stored whole, and the partner has not had its receipt.
    std::optional<TEERPInfo> FindOwedEERP(const std::string& keyCode, const VirtualFileId& id) const;

private:
    /// The receipts of the queue's folder as `FindOwedEERP` and the walks over the queue know them: each file by its
    /// name, and those read, when they are EERPs, by the virtual file that they acknowledge. A receipt is written once
    /// under a name of its own and replaced only by renaming a new file over it, so the name and inode tell whether
    /// what was read still stands. A file is read at the first look-up for a partner whose names it bears.
    class KnownReceipts {
    public:
        /// The file `name` is there as `inode` of `size` bytes, and says `info`: this program has just written it.
        void PutRead(const std::string& name, std::uint64_t inode, std::int64_t size, std::optional<TEERPInfo> info);
        void Erase(const std::string& name);
        /// Takes the folder's entries anew; what was read of a file that stands unchanged is kept.
        void Relist(std::vector<FolderEntryId> entries, std::string_view extension);
        /// Reads, with `read`, each file not read yet whose name begins with `prefix`.
        void ReadUnread(std::string_view prefix,
                        const std::function<std::optional<TEERPInfo>(const std::string& name)>& read);
        /// The first file by name that begins with `prefix`, after `after` when given.
        std::optional<std::string> NameAfter(std::string_view prefix, const std::optional<std::string>& after) const;
        /// The EERP read for `id`, of the first file by name that begins with `prefix`.
        const TEERPInfo* Find(std::string_view prefix, const VirtualFileId& id) const;
        /// What the file `name`, found as `inode` of `size` bytes, says, when it is an EERP that this program wrote
        /// so: one read in from the folder is read again before it is sent.
        const TEERPInfo* WrittenAs(const std::string& name, std::uint64_t inode, std::int64_t size) const;

    private:
        struct File {
            std::uint64_t inode = 0;
            std::int64_t written = -1;     ///< its size when this program wrote it; -1 for a file found in the folder
            std::optional<TEERPInfo> info; ///< what it says when it was read and is an EERP
        };
        void Unindex(const std::string& name, const File& file);

        std::map<std::string, File, std::less<>> files_;
        std::set<std::string, std::less<>> unread_;
        std::map<VirtualFileId, std::set<std::string, std::less<>>> byId_; ///< file names of the EERPs read
    };

    bool AnyFileOf(const std::string& keyCode, const std::function<bool(const Path&)>& accepts) const;
    /// Runs `change` of the queue's folder, and keeps what is known of it valid when nothing else changed it.
    void OwnChange(const std::function<void()>& change, const std::function<void()>& noteChange) const;
    /// Lists the folder anew when its stamp says that it changed since it was listed; under `readMutex_`.
    void KnowFolder() const;
    void Deleted(const Path& file) const;
    void SetAside(const Path& file, const std::string& keyCode) const;
    Path FileOf(std::string_view keyCode, const TEERPInfo& info) const;
    std::optional<TEERPInfo> ReadSendable(const Path& file, const std::string& keyCode, Receipts which,
                                          bool setAside = false) const;
    /// What `file` said when it was read, if it still stands as it was read and is an EERP; none otherwise.
    std::optional<TEERPInfo> KnownSendable(const Path& file, const std::string& keyCode) const;

    friend class ClaimedEERP;

    const Path workDir_;
    /// A session asks for every file offered whether its receipt is owed, while it owes the partner the receipts of
    /// all that it took before: read anew each time, the queue would cost quadratic time, listed anew each time the
    /// folder would, and so would a walk over all that it owes. So the folder is listed when its stamp changed, the
    /// changes that this program makes are noted here as they are made, each with the stamp that it left, and the
    /// receipts read are found by the file that they acknowledge.
    mutable std::mutex readMutex_;
    mutable KnownReceipts known_;
    mutable std::optional<FolderStamp> stamp_; ///< of the folder as `known_` holds it; none when it must be listed
};

TEERPManager& EERPManager();

/// Queues the receipt for the received file of `line`, to its partner. Throws when it cannot be stored.
void CreateEERP(TFileLine& line);

} // namespace qx5
