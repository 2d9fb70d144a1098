#pragma once

#include "common/oplog/gpid.h"
#include "platform/enum_set.h"
#include "platform/path.h"

#include <optional>

namespace qx5 {

enum class TExtFileFlag {
    eff_GZip,
    eff_ComSecure,
    eff_Ebcdic,
    eff_NeedsCRLF,
    eff_DEPRECATED1,
    eff_EERPexpected, ///< also keeps the entry when its file changes or goes
    eff_EERPsent,
    eff_Signed,
    eff_Encrypted,
    eff_Envelope,
    eff_signedEERPrequest,
    eff_errSignature,
    eff_errCipher,
};

using TExtFileFlagSet = EnumSet<TExtFileFlag>;
inline constexpr TExtFileFlagSet kAllFlags = TExtFileFlagSet::FromBits(0x1FFF);

/// A flag's name in metadata; empty for the one that is no longer used.
std::string_view FileFlagName(TExtFileFlag flag);
/// A set as the number that is stored, whose bits are in another order, and back.
std::uint32_t ToStoredFlags(TExtFileFlagSet flags);
TExtFileFlagSet FromStoredFlags(std::uint32_t stored);

enum class TExtFileVar {
    efv_GID,
    efv_JID,
    efv_PartnerKey,
    efv_PhysicalFileName,
    efv_VirtualFileName,
    efv_FileSize,
    efv_FileDate, ///< packed, see foundation/dos_time.h
    efv_dtExtension,
    efv_FileHash,
    efv_CipherSuit,
    efv_UncompressedFileSize,
    efv_DataSetLength, ///< negative for records of variable length
    efv_EERPTime,
    efv_EERPDate,
    efv_SFID,
    efv_OwnSFID,
    efv_ErrorNumber,
    efv_ErrorText,
    efv_Description,
};

/// A variable's key in the file, and its name in metadata.
std::string_view FileVarName(TExtFileVar variable);
bool IsIntegerVar(TExtFileVar variable);

class TExtDirInfo;

/// An entry on its way to another folder. Numbers are the stored texts. Name, size and time come from the file.
struct TExtFileFlagsBuf {
    std::string cipherSuit;
    std::string dataSetLength;
    std::string dateExtension;
    std::string description;
    std::string eerpDate;
    std::string eerpTime;
    std::string errorNum;
    std::string errorText;
    std::string fileHash;
    std::uint32_t flags = 0; ///< as stored
    TGPID gpid = 0;
    std::string jid;
    std::string ownSfid;
    std::string partnerKey;
    std::string sfid;
    std::string uncompressedSize;
    std::string virtualFileName;

    bool operator==(const TExtFileFlagsBuf&) const = default;
};

/// A handle on the entry that a folder keeps for one process id. It holds no data, so it may be copied, kept for
/// long and used from any thread.
///
/// An entry holds while its file keeps its size and time, or while `eff_EERPexpected` is set. The calls for one flag or
/// variable test that first: an entry that fails is removed, reads as false, 0 or empty, and takes no value.
class TExtFileFlags {
public:
    TExtFileFlags(TGPID gpid, Path folder) : gpid_(gpid), folder_(std::move(folder)) {}

    TGPID GetGID() const { return gpid_; }
    bool IsValid() const;

    bool GetFlag(TExtFileFlag flag) const;
    void SetFlag(TExtFileFlag flag, bool value) const;
    TExtFileFlagSet GetFlags() const;
    void SetFlags(TExtFileFlagSet flags) const;

    /// An integer variable as decimal text, or empty for 0.
    std::string GetVar(TExtFileVar variable) const;
    std::int64_t GetIntVar(TExtFileVar variable) const;
    /// An empty text or 0 deletes the variable. Size, file date, EERP date and EERP time are written without the test.
    void SetVar(TExtFileVar variable, std::string_view value) const;
    void SetVar(TExtFileVar variable, std::int64_t value) const;

    TExtFileFlagsBuf GetFileFlagBuf() const;
    /// Also writes the folder's file at once, unless it is large.
    void SetFrom(const TExtFileFlagsBuf& buffer) const;

private:
    friend class TExtFileInfo;
    /// `SetFrom` on the table, with its lock held.
    static void Fill(TExtDirInfo& table, TGPID gpid, const TExtFileFlagsBuf& buffer);

    TGPID gpid_;
    Path folder_;
};

/// A file's entry, or none.
using IExtFileFlags = std::optional<TExtFileFlags>;

} // namespace qx5
