#pragma once

#include "platform/enum_set.h"

#include <array>
#include <string_view>

// The names of what is known about a file in a partner folder. The flag files and the metadata of filters share them.

namespace qx5 {

enum class TExtFileFlag {
    eff_GZip,
    eff_ComSecure,
    eff_Ebcdic,
    eff_NeedsCRLF,
    eff_DEPRECATED1,
    eff_EERPexpected,
    eff_EERPsent,
    eff_Signed,
    eff_Encrypted,
    eff_Envelope,
    eff_signedEERPrequest,
    eff_errSignature,
    eff_errCipher,
};
using TExtFileFlagSet = EnumSet<TExtFileFlag>;

inline constexpr int kExtFileFlagCount = 13;
inline constexpr TExtFileFlagSet AllFlags = TExtFileFlagSet::FromBits((1U << kExtFileFlagCount) - 1);

/// Empty for `eff_DEPRECATED1`.
constexpr std::string_view FileFlagName(TExtFileFlag flag) {
    constexpr std::array<std::string_view, kExtFileFlagCount> names{"GZip",
                                                                    "ComSecure",
                                                                    "Ebcdic",
                                                                    "NeedsCRLF",
                                                                    "",
                                                                    "EERPexpected",
                                                                    "EERPsent",
                                                                    "Signed",
                                                                    "Encrypted",
                                                                    "Envelope",
                                                                    "SignedEERPrequest",
                                                                    "ErrSignature",
                                                                    "ErrCipher"};
    return names[static_cast<std::size_t>(flag)];
}

enum class TExtFileVar {
    efv_GID,
    efv_JID,
    efv_PartnerKey,
    efv_PhysicalFileName,
    efv_VirtualFileName,
    efv_FileSize,
    efv_FileDate,
    efv_dtExtension,
    efv_FileHash,
    efv_CipherSuit,
    efv_UncompressedFileSize,
    efv_DataSetLength,
    efv_EERPTime,
    efv_EERPDate,
    efv_SFID,
    efv_OwnSFID,
    efv_ErrorNumber,
    efv_ErrorText,
    efv_Description,
};

inline constexpr int kExtFileVarCount = 19;

constexpr std::string_view FileVarName(TExtFileVar variable) {
    constexpr std::array<std::string_view, kExtFileVarCount> names{"GPID",
                                                                   "RelatedJobID",
                                                                   "PartnerKey",
                                                                   "FileName",
                                                                   "VirtualFileName",
                                                                   "FileSize",
                                                                   "TimeStamp",
                                                                   "ExtTimeStamp",
                                                                   "FileHash",
                                                                   "CipherSuitID",
                                                                   "UncompressedFileSize",
                                                                   "DataSetLength",
                                                                   "EERPTime",
                                                                   "EERPDate",
                                                                   "SFID",
                                                                   "OwnSFID",
                                                                   "Error",
                                                                   "ErrorText",
                                                                   "Description"};
    return names[static_cast<std::size_t>(variable)];
}

} // namespace qx5
