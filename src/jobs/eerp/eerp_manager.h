#pragma once

#include "common/oplog/gpid.h"
#include "jobs/files/file_line.h"
#include "platform/claim_table.h"
#include "platform/folder_listing.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace qx5 {

enum class TEERPType { EERP, NERP };

/// A receipt that is owed for a received file.
struct TEERPInfo {
    TEERPType eerpType = TEERPType::EERP;
    bool signEERP = false;
    Path inDir;
    std::string date;
    std::string time;
    std::string virtFileName;
    std::string physFileName;
    std::string sfid;    ///< of the file's originator, to whom the receipt goes
    std::string ownSFID; ///< to which the file was sent
    std::string errText;
    std::string fileHash; ///< hexadecimal
    std::int64_t fileSize = 0;
    int timeExt = 0;
    int errNum = 0;
    TGPID gpid = 0;
    std::string keyCode; ///< filled when it is read

    bool operator==(const TEERPInfo&) const = default;
};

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

/// The queue of owed receipts, a file each. For any thread.
class TEERPManager {
public:
    using KeyCodes = std::vector<std::string>;

    TEERPManager();

    /// Returns once the receipt is on disk, or throws.
    void StoreEERP(std::string_view keyCode, const TEERPInfo& info) const;
    /// Whether any receipt is owed to the partner, even one that is being sent.
    bool HasStoredEERP(const std::string& keyCode) const;
    /// Whether `GetNextEERPtoSend` would find one.
    bool EERPAvailable(const KeyCodes& keyCodes, Receipts which = Receipts::All) const;
    std::optional<ClaimedEERP> GetNextEERPtoSend(const KeyCodes& keyCodes, Receipts which = Receipts::All) const;
    /// The EERP still owed to the partner for the virtual file `id` (name, date, time and counter: RFC 5024, 5.3.3),
    /// even one that is being sent: the file was stored whole, and the partner has not had its receipt.
    std::optional<TEERPInfo> FindOwedEERP(const std::string& keyCode, const VirtualFileId& id) const;

private:
    /// A receipt of the queue as `FindOwedEERP` knows it. A receipt is written once under a name of its own and
    /// replaced only by renaming a new file over it, so the name and inode tell whether what was read still stands.
    struct Read {
        std::uint64_t inode = 0;
        bool read = false; ///< `info` holds what the file says, for `keyCode`
        std::string keyCode;
        std::optional<TEERPInfo> info;
    };

    bool AnyFileOf(const std::string& keyCode, const std::function<bool(const Path&)>& accepts) const;
    /// Runs `change` of the queue's folder, and keeps what is known of it valid when nothing else changed it.
    void OwnChange(const std::function<void()>& change, const std::function<void()>& noteChange) const;
    /// Lists the folder anew when its stamp says that it changed since it was listed; under `readMutex_`.
    void KnowFolder() const;
    void Deleted(const Path& file) const;
    void SetAside(const Path& file, const std::string& keyCode) const;
    std::optional<TEERPInfo> ReadSendable(const Path& file, const std::string& keyCode, Receipts which,
                                          bool setAside = false) const;

    friend class ClaimedEERP;

    const Path workDir_;
    /// A session asks for every file offered whether its receipt is owed, while it owes the partner the receipts of
    /// all that it took before: read anew each time, the queue would cost quadratic time, and listed anew each time
    /// the folder would. So the folder is listed when its stamp changed, and the changes that this program makes
    /// are noted here as they are made, each with the stamp that it left.
    mutable std::mutex readMutex_;
    mutable std::map<std::string, Read> known_; ///< every receipt of the folder, by file name
    mutable std::optional<FolderStamp> stamp_;  ///< of the folder as `known_` holds it; none when it must be listed
};

TEERPManager& EERPManager();

} // namespace qx5
