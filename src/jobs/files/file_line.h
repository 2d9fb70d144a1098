#pragma once

#include "filterengine/flags/ext_file_flags.h"
#include "jobs/files/eerp_info.h"
#include "platform/date_time.h"
#include "platform/files.h"

#include <any>
#include <memory>

namespace qx5 {

class TFileList;
struct FixedFileName;

/// How a file of a job fared in its transfer. `ftsInvalid`: its file went missing or changed after the job was made, so
/// it was not sent; `ftsRefused`: the partner refused it and asked not to offer it again. The job keeps either for the
/// operator, with `LastError` as the reason.
enum class TFileTransferState {
    ftsNone,
    ftsError,
    ftsSendSuccess,
    ftsRejected,
    ftsEERPOutstanding,
    ftsInvalid,
    ftsRefused
};

/// What to do about a file's entry in its folder's flag file.
enum class ExtInfo { Skip, Load, LoadOrCreate };

/// What a move does when the name is taken.
enum class Namesake { AddNumber, Replace, Fail };

struct FileMoveOptions {
    bool keepExtInfo = false;
    bool forceDirectory = true;
    Namesake namesake = Namesake::AddNumber;
    /// The caller may sync the folders itself.
    FolderSync folderSync = FolderSync::Now;
};

/// How a partner named a file that it sent; the receipt has to repeat it exactly.
struct VirtualFileId {
    std::string name;
    std::string date; ///< "yyyymmdd"
    std::string time; ///< "hhnnss"
    std::int64_t timeCounter = 0;

    /// By name, date, time and counter, all of which a file offered again repeats.
    auto operator<=>(const VirtualFileId&) const = default;
};

/// The bits of `GetOFTPFileProperties`.
inline constexpr int kFileEncrypted = 1, kFileCompressed = 2, kFileSigned = 4, kFileEbcdic = 16, kFileNeedsCRLF = 32;

/// One file as the transfers see it. With an entry in its folder's flag file the values are the entry's; without one
/// the line keeps the few that a transfer needs. One thread at a time.
class TFileLine {
public:
    explicit TFileLine(Path file, TGPID gpid = 0) : file_(std::move(file)), gpid_(gpid) {}
    virtual ~TFileLine() = default;
    TFileLine(const TFileLine&) = delete;
    TFileLine& operator=(const TFileLine&) = delete;

    /// A line for the same file. Values that were in memory only are not copied.
    virtual std::unique_ptr<TFileLine> Clone() const;

    const Path& FullFileName() const { return file_; }
    Path FilePath() const { return file_.parent_path(); }
    std::string PhysicalFileName() const { return file_.filename(); }
    virtual void SetFilename(const Path& file);
    TGPID GID() const { return entry_ ? entry_->GetGID() : gpid_; }

    /// Gives whether the line has an entry now. One that an earlier file of that name left behind does not count.
    virtual bool LoadExtInfo(ExtInfo mode);
    /// Takes up the file's entry only if it has this id. Whether it still holds is left to `Validate`.
    bool AttachExtInfo(TGPID gpid);

    std::string GetStr(TExtFileVar variable) const;
    void SetStr(TExtFileVar variable, std::string_view value);
    std::int64_t GetInt(TExtFileVar variable) const;
    void SetInt(TExtFileVar variable, std::int64_t value);
    bool GetBool(TExtFileFlag flag) const;
    void SetBool(TExtFileFlag flag, bool value);
    std::int64_t FileSize() const { return GetInt(TExtFileVar::efv_FileSize); }
    int GetOFTPFileProperties() const;

    /// The name that was set, or else one made from the physical name by the rules of the line's list.
    std::string GetVirtualFileName() const;
    /// Drops what stands before a backslash; "/" is legal in a virtual name.
    void SetVirtualFileName(std::string_view name);
    std::string GetSFID() const;
    void SetSFID(std::string_view sfid);
    std::string GetOwnSFID() const;
    void SetOwnSFID(std::string_view sfid);
    /// Records a received file's identity unchanged, and gives the file that time if it is one.
    void SetReceivedAs(const VirtualFileId& id);

    /// Packed, see foundation/dos_time.h. A file whose time cannot be set keeps its own.
    std::int32_t GetFileDate() const;
    void SetFileDate(std::int32_t packed);
    DateTime GetDateTime() const;
    void SetDateTime(DateTime time);
    /// The virtual file's date and time; the first call fixes them in the entry.
    std::string GetEERPDate();
    std::string GetEERPTime();
    /// Gives the file a date and time that no other file had for `key`.
    void UseUniqueFileDate(std::string_view key);

    TFileTransferState TransferState() const { return transferState_; }
    void SetTransferState(TFileTransferState state);
    /// The partner refused the file for good, for `reason`: `ftsRefused`, and its entry keeps it (`RefusedForGood`),
    /// so that no session offers it again unless a job of the operator's sends it.
    void Refuse(int reasonCode, const std::string& reason);
    /// We hold the file for good, for a `reason` of our own, as if the partner had refused it: its entry, which names
    /// no reason code of a partner, keeps it as long as the file stays as it is.
    void Hold(const std::string& reason);
    bool RefusedForGood() const;

    // When these two give false, `LastError` says why.
    virtual bool Validate();
    virtual bool MoveFileTo(const Path& folder, const FileMoveOptions& options);
    /// Whether the line stands for a file of its own, which `MoveFileTo` moves.
    virtual bool HasOwnFile() const { return true; }
    /// Follows a move of the file to `target` that the caller made itself, as `MoveFileTo` without `keepExtInfo`
    /// would after its move: the entry stays behind.
    void MovedTo(const Path& target);
    const std::string& LastError() const { return lastError_; }
    bool DeleteFile(bool keepExtInfo = false);

    /// The receipt that acknowledges this received file.
    TEERPInfo ReceiptInfo();

    std::string AsCSVList();

    std::any userObject; ///< the creator's own; clones get a copy

protected:
    virtual std::optional<FixedFileName> FixedName() const;

private:
    friend class TFileList;

    std::string OwnOrEntry(const std::string& own, TExtFileVar variable) const;
    std::string EERPStamp(TExtFileVar variable, std::string_view picture);
    void StoreEERPStamp(DateTime time);
    bool StampFile(std::int32_t packed);
    Path MoveFileInto(const Path& folder, const FileMoveOptions& options) const;
    /// Removes the entry from the folder that the file has left.
    void LeaveEntryBehind();

    Path file_;
    TGPID gpid_;
    IExtFileFlags entry_;
    TFileList* ownerList_ = nullptr;
    TFileTransferState transferState_ = TFileTransferState::ftsNone;
    std::string lastError_;
    std::string virtualFileName_, sfid_, ownSfid_;
    // Only while there is no entry
    std::string keyCode_, fileHash_, eerpDate_, eerpTime_, description_;
    std::int64_t timeExt_ = 0;
    bool eerpSigning_ = false;

    static std::string TFileLine::*FieldOf(TExtFileVar variable);
};

/// A file name as a virtual file name of the characters that an OFTP dataset name may hold (RFC 5024, 5.2, X(n)):
/// letters in upper case, a letter beyond ASCII as its plain letters ("Müller" as "MUELLER"), and any other character
/// beyond ASCII as "-". ASCII characters other than letters stay as they are.
std::string PlainVirtualName(std::string_view name);

} // namespace qx5
