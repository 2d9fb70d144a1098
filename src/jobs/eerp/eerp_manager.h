#pragma once

#include "common/oplog/gpid.h"
#include "jobs/files/file_line.h"
#include "platform/claim_table.h"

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

/// A receipt that one session is sending. Unless it is confirmed, it is owed again when this object ends.
class ClaimedEERP {
public:
    ClaimedEERP(TEERPInfo info, Path file, FileClaim claim)
        : info_(std::move(info)), file_(std::move(file)), claim_(std::move(claim)) {}

    const TEERPInfo& Info() const { return info_; }
    /// The partner has taken it: it leaves the queue. Throws when it cannot be deleted.
    void Confirm();

private:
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
    /// A receipt as `FindOwedEERP` read it. A receipt is written once under a name of its own and replaced only by
    /// renaming a new file over it, so the name and inode tell whether what was read still stands.
    struct Read {
        std::uint64_t inode = 0;
        std::string keyCode;
        std::optional<TEERPInfo> info;
        std::uint64_t listing = 0; ///< the last listing that found it
    };

    bool AnyFileOf(const std::string& keyCode, const std::function<bool(const Path&)>& accepts) const;

    const Path workDir_;
    /// A session asks for every file offered whether its receipt is owed, while it owes the partner the receipts of
    /// all that it took before: read anew each time, the queue would cost quadratic time.
    mutable std::mutex readMutex_;
    mutable std::map<std::string, Read> read_;
    mutable std::uint64_t listings_ = 0;
};

TEERPManager& EERPManager();

} // namespace qx5
