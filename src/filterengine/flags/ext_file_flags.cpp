/*
 * Translates flags and variables between their stored form and the types callers use, and carries
 * out the calls of the entry handle. A handle keeps only an id and a folder, so a call that needs
 * the entry opens the folder's table afresh and holds its lock until it is done. Reads leave a
 * missing table missing, while writes create it and then report the change, and the table decides
 * when its file is written.
 */
#include "filterengine/flags/ext_file_flags.h"

#include "filterengine/flags/ext_file_info.h"
#include "foundation/numbers.h"
#include "foundation/text.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TExtFileVar;
using Create = TExtFileInfo::Create;

struct FlagInfo {
    std::uint32_t bit;
    std::string_view name;
};

/// In the order of `TExtFileFlag`.
constexpr FlagInfo kFlags[] = {
    {0x0001, "GZip"},
    {0x0200, "ComSecure"},
    {0x0002, "Ebcdic"},
    {0x0400, "NeedsCRLF"},
    {0x0004, ""},
    {0x0008, "EERPexpected"},
    {0x0010, "EERPsent"},
    {0x0020, "Signed"},
    {0x1000, "Encrypted"},
    {0x0800, "Envelope"},
    {0x0040, "SignedEERPrequest"},
    {0x0080, "ErrSignature"},
    {0x0100, "ErrCipher"},
};

/// In the order of `TExtFileVar`.
constexpr std::string_view kVarNames[] = {
    "GPID",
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
    "Description",
};

constexpr EnumSet<TExtFileVar> kIntegerVars = {
    efv_FileSize,      efv_FileDate,   efv_dtExtension, efv_CipherSuit, efv_UncompressedFileSize,
    efv_DataSetLength, efv_ErrorNumber};
// Size and date are what the consistency test compares with the file. Tested first, an entry whose
// file has grown would be removed before its new size could be stored.
constexpr EnumSet<TExtFileVar> kVarNoConsistancy = {efv_FileSize, efv_FileDate, efv_EERPTime, efv_EERPDate};

// Drives both GetFileFlagBuf and Fill, so a field listed here travels both ways, and one left out
// would be lost between folders.
constexpr std::pair<TExtFileVar, std::string TExtFileFlagsBuf::*> kBufferFields[] = {
    {efv_CipherSuit, &TExtFileFlagsBuf::cipherSuit},
    {efv_DataSetLength, &TExtFileFlagsBuf::dataSetLength},
    {efv_dtExtension, &TExtFileFlagsBuf::dateExtension},
    {efv_Description, &TExtFileFlagsBuf::description},
    {efv_EERPDate, &TExtFileFlagsBuf::eerpDate},
    {efv_EERPTime, &TExtFileFlagsBuf::eerpTime},
    {efv_ErrorNumber, &TExtFileFlagsBuf::errorNum},
    {efv_ErrorText, &TExtFileFlagsBuf::errorText},
    {efv_FileHash, &TExtFileFlagsBuf::fileHash},
    {efv_JID, &TExtFileFlagsBuf::jid},
    {efv_OwnSFID, &TExtFileFlagsBuf::ownSfid},
    {efv_PartnerKey, &TExtFileFlagsBuf::partnerKey},
    {efv_SFID, &TExtFileFlagsBuf::sfid},
    {efv_UncompressedFileSize, &TExtFileFlagsBuf::uncompressedSize},
    {efv_VirtualFileName, &TExtFileFlagsBuf::virtualFileName},
};

// The enumerator's position picks the row, so the rows must keep the order of the enumeration:
// eff_ComSecure is 1 and its bit is 0x0200.
std::uint32_t BitOf(TExtFileFlag flag) {
    return kFlags[static_cast<std::size_t>(flag)].bit;
}

// A number is parsed and written back, so "abc" becomes 0, then an empty text, and the write
// deletes the key.
std::string StoredText(TExtFileVar variable, std::string_view value) {
    if (IsIntegerVar(variable))
        return TExtDirInfo::StoredNumber(StrToInt64Def(value, 0));
    return variable == efv_PhysicalFileName ? Tail(value, "/") : std::string(value);
}

} // namespace

std::string_view FileFlagName(TExtFileFlag flag) {
    return kFlags[static_cast<std::size_t>(flag)].name;
}

// For eff_GZip and eff_ComSecure, positions 0 and 1, the result is 0x0001 | 0x0200 = 0x0201.
std::uint32_t ToStoredFlags(TExtFileFlagSet flags) {
    std::uint32_t stored = 0;
    for (std::size_t i = 0; i < std::size(kFlags); ++i)
        stored |= flags.Contains(static_cast<TExtFileFlag>(i)) ? kFlags[i].bit : 0;
    return stored;
}

// Bits that no row has are dropped here. They survive SetFlag, which works on the stored number,
// but not GetFlags followed by SetFlags.
TExtFileFlagSet FromStoredFlags(std::uint32_t stored) {
    TExtFileFlagSet flags;
    for (std::size_t i = 0; i < std::size(kFlags); ++i) {
        if (stored & kFlags[i].bit)
            flags.Insert(static_cast<TExtFileFlag>(i));
    }
    return flags;
}

std::string_view FileVarName(TExtFileVar variable) {
    return kVarNames[static_cast<std::size_t>(variable)];
}

bool IsIntegerVar(TExtFileVar variable) {
    return kIntegerVars.Contains(variable);
}

// Not a mere query, since the test removes an entry that fails it.
bool TExtFileFlags::IsValid() const {
    const auto table = ExtFileInfo().Open(folder_);
    return table && table->IsConsistentData(gpid_);
}

bool TExtFileFlags::GetFlag(TExtFileFlag flag) const {
    const auto table = ExtFileInfo().Open(folder_);
    return table && table->IsConsistentData(gpid_) && (table->ReadFlags(gpid_) & BitOf(flag)) != 0;
}

void TExtFileFlags::SetFlag(TExtFileFlag flag, bool value) const {
    const auto table = ExtFileInfo().Open(folder_, Create::Yes);
    if (!table->IsConsistentData(gpid_))
        return;
    // Clears the bit, then sets it if asked, and leaves the others: 0x0009 without
    // eff_EERPexpected (0x0008) becomes 0x0001. The lock spans the read and the write, so no other
    // thread's change falls between them.
    table->WriteFlags(gpid_, (table->ReadFlags(gpid_) & ~BitOf(flag)) | (value ? BitOf(flag) : 0));
    table->CountChange();
}

// Does not test the entry, so flags of one that no longer holds still show; call IsValid first
// where that matters.
TExtFileFlagSet TExtFileFlags::GetFlags() const {
    const auto table = ExtFileInfo().Open(folder_);
    return FromStoredFlags(table ? table->ReadFlags(gpid_) : 0);
}

void TExtFileFlags::SetFlags(TExtFileFlagSet flags) const {
    const auto table = ExtFileInfo().Open(folder_, Create::Yes);
    table->WriteFlags(gpid_, ToStoredFlags(flags));
    table->CountChange();
}

std::string TExtFileFlags::GetVar(TExtFileVar variable) const {
    if (variable == efv_GID)
        return GPIDToString(gpid_);
    const auto table = ExtFileInfo().Open(folder_);
    if (!table || !table->IsConsistentData(gpid_))
        return {};
    if (!IsIntegerVar(variable))
        return table->Read(gpid_, variable);
    const std::int64_t number = table->ReadNumber(gpid_, variable);
    return number == 0 ? std::string() : std::to_string(number);
}

std::int64_t TExtFileFlags::GetIntVar(TExtFileVar variable) const {
    return StrToInt64Def(GetVar(variable), 0);
}

void TExtFileFlags::SetVar(TExtFileVar variable, std::string_view value) const {
    const auto table = ExtFileInfo().Open(folder_, Create::Yes);
    if (!kVarNoConsistancy.Contains(variable) && !table->IsConsistentData(gpid_))
        return;
    if (variable != efv_GID)
        table->Write(gpid_, variable, StoredText(variable, value));
    table->CountChange();
}

void TExtFileFlags::SetVar(TExtFileVar variable, std::int64_t value) const {
    SetVar(variable, value == 0 ? std::string() : std::to_string(value));
}

// All fields are read under one lock, so they belong together. They stay stored texts, which Fill
// can write back without conversion.
TExtFileFlagsBuf TExtFileFlags::GetFileFlagBuf() const {
    TExtFileFlagsBuf buffer{.gpid = gpid_};
    if (const auto table = ExtFileInfo().Open(folder_)) {
        buffer.flags = table->ReadFlags(gpid_);
        for (const auto& [variable, field] : kBufferFields)
            buffer.*field = table->Read(gpid_, variable);
    }
    return buffer;
}

void TExtFileFlags::SetFrom(const TExtFileFlagsBuf& buffer) const {
    // The temporary that Open returns lives to the end of this statement, and so does its lock.
    Fill(*ExtFileInfo().Open(folder_, Create::Yes).table, gpid_, buffer);
}

void TExtFileFlags::Fill(TExtDirInfo& table, TGPID gpid, const TExtFileFlagsBuf& buffer) {
    // Empty fields are written too: that deletes their keys, so no value of an earlier entry stays
    // behind.
    for (const auto& [variable, field] : kBufferFields)
        table.Write(gpid, variable, buffer.*field);
    table.WriteFlags(gpid, buffer.flags);
    table.CountUrgentChange();
}

} // namespace qx5
