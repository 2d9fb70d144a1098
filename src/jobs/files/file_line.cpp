/*
 * Holds what a job knows about one file, such as its names, stamps, ids and transfer state, and
 * moves, stamps and deletes the file on disk. Once the line has an entry in the external file
 * info, the general getters and setters work on that entry; before that, a few values wait in the
 * line's own fields, and size and date come from the disk. `LoadExtInfo` and `AttachExtInfo` bring
 * the entry in. The entry describes the file as it stood, so stamping and moving must keep the two
 * in step, and `Validate` reports a file that has changed since.
 */
#include "jobs/files/file_line.h"

#include "common/transfer/file_numbers.h"
#include "filterengine/flags/ext_file_info.h"
#include "foundation/dates.h"
#include "foundation/dos_time.h"
#include "foundation/text.h"
#include "jobs/files/file_list.h"
#include "jobs/files/unique_file_date.h"
#include "platform/ansi_string.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"

#include <array>
#include <cctype>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TExtFileFlag;
using enum TExtFileVar;

constexpr std::size_t kVirtualNameLength = 26;
constexpr std::string_view kDatePicture = "YYYYMMDD";
constexpr std::string_view kTimePicture = "hhmmss";

std::optional<DateTime> ParseStamp(const std::string& date, std::string_view time) {
    // Date and time are parsed as one string, so a date of another length would shift the digits
    // of the time into the wrong places.
    if (date.size() != kDatePicture.size())
        return std::nullopt;
    return StrToDateTimeFmt("YYYYMMDDhhmmss", date + std::string(time));
}

// A packed value that is no valid time gives the present time instead of an error.
DateTime UnpackOrNow(std::int32_t packed) {
    return DateTime::FromSystem(FromDosTime(packed).value_or(SystemNow()));
}

// Counts characters, not bytes, so that no UTF-8 sequence is cut in two: the first 3 characters of
// "Grüße" are 4 bytes, as "ü" takes two. The result may thus have more than `count` bytes.
std::string FirstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (; count > 0 && end < text.size(); --count)
        end += raw_text::CharSize(text, end, Encoding::Utf8);
    return std::string(text.substr(0, end));
}

} // namespace

// Carries over the path, `userObject` and the entry only. Names and ids that were set on this line
// while it had no entry are not in the clone.
std::unique_ptr<TFileLine> TFileLine::Clone() const {
    auto clone = std::make_unique<TFileLine>(file_);
    clone->userObject = userObject;
    // Never a new entry: a file that has changed would pass for the one that was prepared.
    clone->entry_ = entry_;
    return clone;
}

// Changes only what the line remembers; nothing moves on disk. A bare name stays in the present
// folder, and the owner list is given the former path to find the line by.
void TFileLine::SetFilename(const Path& file) {
    const Path former = std::exchange(file_, file.has_parent_path() ? file : FilePath() / file);
    if (ownerList_)
        ownerList_->Renamed(*this, former);
}

// Tries the entry already held, then a stored one that still fits the file, and only with
// `LoadOrCreate` makes a new one. A stored entry that is no longer valid is not taken. The result
// tells whether the line has an entry afterwards.
bool TFileLine::LoadExtInfo(ExtInfo mode) {
    if (entry_ || mode == ExtInfo::Skip)
        return entry_.has_value();
    if (const auto found = ExtFileInfo().GetExtFlagsOfFile(file_); found && found->IsValid())
        entry_ = found;
    if (entry_ || mode == ExtInfo::Load || !FileExists(file_))
        return entry_.has_value();

    // An id the line already has is kept, such as the one `LeaveEntryBehind` saved, so that the
    // file stays the same one under its new entry.
    if (gpid_ == 0)
        gpid_ = TFileList::GetNewUniqueFileID(file_, 0);
    entry_ = ExtFileInfo().HandleNewFile(file_, gpid_);
    // From here on `GetStr` asks the entry alone, so names given earlier must be copied into it.
    // Empty ones are passed over and leave the entry's values as they are.
    for (const auto& [variable, value] : {std::pair(efv_VirtualFileName, virtualFileName_), std::pair(efv_SFID, sfid_),
                                          std::pair(efv_OwnSFID, ownSfid_), std::pair(efv_Description, description_)}) {
        if (entry_ && !value.empty())
            entry_->SetVar(variable, value);
    }
    return entry_.has_value();
}

// Takes the stored entry only if it carries the expected id. Unlike `LoadExtInfo` it does not ask
// whether the entry is still valid; a changed file shows up in `Validate`.
bool TFileLine::AttachExtInfo(TGPID gpid) {
    const auto found = ExtFileInfo().GetExtFlagsOfFile(file_);
    if (!found || found->GetGID() != gpid)
        return false;
    entry_ = found;
    return true;
}

// The text values that a line can hold without an entry. For the others the null pointer makes
// `GetStr` return an empty string and `SetStr` drop the value; virtual name and both SFIDs have
// setters that also fill a field of their own.
std::string TFileLine::*TFileLine::FieldOf(TExtFileVar variable) {
    switch (variable) {
    case efv_PartnerKey: return &TFileLine::keyCode_;
    case efv_FileHash: return &TFileLine::fileHash_;
    case efv_EERPTime: return &TFileLine::eerpTime_;
    case efv_EERPDate: return &TFileLine::eerpDate_;
    case efv_Description: return &TFileLine::description_;
    default: return nullptr;
    }
}

std::string TFileLine::GetStr(TExtFileVar variable) const {
    if (variable == efv_GID)
        return GPIDToString(GID());
    if (variable == efv_PhysicalFileName)
        return PhysicalFileName();
    if (entry_)
        return entry_->GetVar(variable);
    const auto field = FieldOf(variable);
    return field ? this->*field : std::string();
}

void TFileLine::SetStr(TExtFileVar variable, std::string_view value) {
    if (entry_)
        entry_->SetVar(variable, value);
    else if (const auto field = FieldOf(variable))
        this->*field = value;
}

// Without an entry, size and date are taken from the disk at each call. A missing file, or a
// variable that the disk cannot answer, gives 0.
std::int64_t TFileLine::GetInt(TExtFileVar variable) const {
    if (entry_)
        return entry_->GetIntVar(variable);
    if (variable == efv_dtExtension)
        return timeExt_;
    const auto info = StatFile(file_);
    if (info && (variable == efv_FileSize || variable == efv_UncompressedFileSize))
        return info->size;
    return info && variable == efv_FileDate ? ToDosTime(info->modified) : 0;
}

void TFileLine::SetInt(TExtFileVar variable, std::int64_t value) {
    if (!entry_) {
        if (variable == efv_dtExtension)
            timeExt_ = value;
        return;
    }
    entry_->SetVar(variable, value);
    // The first size set fills the other one too while that is 0: 500 set on a fresh entry gives
    // both as 500, and a later uncompressed size of 1200 leaves the file size at 500.
    if (variable == efv_FileSize || variable == efv_UncompressedFileSize) {
        const auto other = variable == efv_FileSize ? efv_UncompressedFileSize : efv_FileSize;
        if (entry_->GetIntVar(other) == 0)
            entry_->SetVar(other, value);
    }
}

bool TFileLine::GetBool(TExtFileFlag flag) const {
    return entry_ ? entry_->GetFlag(flag) : flag == eff_signedEERPrequest && eerpSigning_;
}

void TFileLine::SetBool(TExtFileFlag flag, bool value) {
    if (entry_)
        entry_->SetFlag(flag, value);
    else if (flag == eff_signedEERPrequest)
        eerpSigning_ = value;
}

int TFileLine::GetOFTPFileProperties() const {
    constexpr std::pair<TExtFileFlag, int> bits[] = {{eff_Encrypted, kFileEncrypted},
                                                     {eff_GZip, kFileCompressed},
                                                     {eff_Signed, kFileSigned},
                                                     {eff_Ebcdic, kFileEbcdic},
                                                     {eff_NeedsCRLF, kFileNeedsCRLF}};
    int properties = 0;
    for (const auto& [flag, bit] : bits)
        properties |= GetBool(flag) ? bit : 0;
    return properties;
}

// The line's own value goes before the entry's, which counts only while the own one is empty.
std::string TFileLine::OwnOrEntry(const std::string& own, TExtFileVar variable) const {
    return own.empty() && entry_ ? entry_->GetVar(variable) : own;
}

/// The list's rule for this file, unless it has been given a virtual name.
std::optional<FixedFileName> TFileLine::FixedName() const {
    // A virtual name, whether the line's own or the entry's, switches the rule off for the SFIDs
    // as well, since `GetSFID` and `GetOwnSFID` come through here.
    if (!ownerList_ || !ownerList_->fixedFileNames || !OwnOrEntry(virtualFileName_, efv_VirtualFileName).empty())
        return std::nullopt;
    return ownerList_->fixedFileNames->ReplaceFileName(PhysicalFileName());
}

std::string TFileLine::GetVirtualFileName() const {
    if (std::string name = OwnOrEntry(virtualFileName_, efv_VirtualFileName); !name.empty())
        return name;
    if (const auto fixed = FixedName())
        return ToUtf8(fixed->virtualName);
    // Cutting by bytes is right here because the plain name is pure ASCII. It is cut after the
    // conversion, which can lengthen it: "Ä.txt" becomes "AE.TXT". A line without a list takes the
    // UTF-8 way below.
    if (ownerList_ && !ownerList_->useFullWinChars)
        return PlainVirtualName(PhysicalFileName()).substr(0, kVirtualNameLength);
    return FirstCharacters(PhysicalFileName(), kVirtualNameLength);
}

void TFileLine::SetVirtualFileName(std::string_view name) {
    virtualFileName_ = Tail(name, "\\");
    SetStr(efv_VirtualFileName, virtualFileName_);
}

// While the list's rule applies, it wins even over an SFID set on this line.
std::string TFileLine::GetSFID() const {
    const auto fixed = FixedName();
    return fixed ? ToUtf8(fixed->sfid) : OwnOrEntry(sfid_, efv_SFID);
}

void TFileLine::SetSFID(std::string_view sfid) {
    sfid_ = sfid;
    SetStr(efv_SFID, sfid);
}

std::string TFileLine::GetOwnSFID() const {
    const auto fixed = FixedName();
    return fixed ? ToUtf8(fixed->ownSFID) : OwnOrEntry(ownSfid_, efv_OwnSFID);
}

void TFileLine::SetOwnSFID(std::string_view sfid) {
    ownSfid_ = sfid;
    SetStr(efv_OwnSFID, sfid);
}

// The stamp's text is stored as it came, besides being set as the file's time: a packed time has
// steps of two seconds and would lose an odd one, while the receipt must repeat the partner's
// date, time and counter. If the text does not parse, the file keeps its time.
void TFileLine::SetReceivedAs(const VirtualFileId& id) {
    if (const auto time = ParseStamp(id.date, id.time))
        StampFile(ToDosTime(time->ToSystem()));
    virtualFileName_ = id.name;
    SetStr(efv_VirtualFileName, id.name);
    SetStr(efv_EERPDate, id.date);
    SetStr(efv_EERPTime, id.time);
    SetInt(efv_dtExtension, id.timeCounter);
}

/// Sets the file's time and keeps the entry in step with what the disk says. False when the time did not take.
bool TFileLine::StampFile(std::int32_t packed) {
    // A file that has changed must not get a fitting entry this way.
    const bool tracked = entry_ && entry_->IsValid();
    const auto time = FromDosTime(packed);
    if (!time)
        return false;
    try {
        SetFileTime(file_, *time);
    } catch (const EOSError&) {
        return false;
    }
    // The time is read back because the file system may store it more coarsely. The entry gets
    // what the disk really holds; otherwise it would no longer match the file.
    const auto info = StatFile(file_);
    if (info && tracked)
        entry_->SetVar(efv_FileDate, std::int64_t{ToDosTime(info->modified)});
    return info && ToDosTime(info->modified) == packed;
}

void TFileLine::StoreEERPStamp(DateTime time) {
    SetStr(efv_EERPDate, DateTimeToStrFmt(kDatePicture, time));
    SetStr(efv_EERPTime, DateTimeToStrFmt(kTimePicture, time));
}

std::int32_t TFileLine::GetFileDate() const {
    const auto packed = static_cast<std::int32_t>(GetInt(efv_FileDate));
    return packed != 0 ? packed : ToDosTime(SystemNow());
}

// The EERP stamp is stored even when the file's own time could not be set.
void TFileLine::SetFileDate(std::int32_t packed) {
    StampFile(packed);
    StoreEERPStamp(UnpackOrNow(packed));
}

DateTime TFileLine::GetDateTime() const {
    return FileExists(file_) ? UnpackOrNow(GetFileDate()) : Now();
}

void TFileLine::SetDateTime(DateTime time) {
    SetFileDate(ToDosTime(time.ToSystem()));
}

// A stored stamp wins. With an entry, the first question stores date and time together through
// `SetFileDate`, so that the second one finds its half of the same moment. Without an entry the
// answer is worked out from the file's time at each call, and a missing file gets a fixed date, so
// that repeated calls agree.
std::string TFileLine::EERPStamp(TExtFileVar variable, std::string_view picture) {
    if (std::string stored = GetStr(variable); !IsBlank(stored))
        return stored;
    if (!entry_ && !FileExists(file_))
        return DateTimeToStrFmt(picture, DateTime::From({2000, 1, 1}));
    const std::int32_t packed = GetFileDate();
    if (entry_)
        SetFileDate(packed);
    return DateTimeToStrFmt(picture, UnpackOrNow(packed));
}

std::string TFileLine::GetEERPDate() {
    return EERPStamp(efv_EERPDate, kDatePicture);
}

std::string TFileLine::GetEERPTime() {
    return EERPStamp(efv_EERPTime, kTimePicture);
}

void TFileLine::UseUniqueFileDate(std::string_view key) {
    // The entry must be there first, so that the stamp set below is kept in it.
    LoadExtInfo(ExtInfo::LoadOrCreate);
    TUniqueFiledate::Run stamps = UniqueFileDate().BeginRun();
    const DateTime first = stamps.Next(key);
    // A packed time has steps of two seconds, so it may fall too far behind the stamp; the next stamp never does.
    std::int32_t packed = ToDosTime(first.ToSystem());
    // A stamp of 10:00:05 packs to 10:00:04, a full second behind, so the next stamp is taken; one
    // of 10:00:04.5 is less than a second off and stays.
    if (UnpackOrNow(packed) + 1s <= first)
        packed = ToDosTime(stamps.Next(key).ToSystem());
    SetFileDate(packed);
}

void TFileLine::SetTransferState(TFileTransferState state) {
    using enum TFileTransferState;
    transferState_ = state;
    // Every other state clears the flag, so a refusal also ends the wait for a receipt.
    SetBool(eff_EERPexpected, state == ftsSendSuccess || state == ftsEERPOutstanding);
}

void TFileLine::Refuse(int reasonCode, const std::string& reason) {
    SetTransferState(TFileTransferState::ftsRefused);
    lastError_ = reason;
    SetInt(efv_ErrorNumber, reasonCode);
    SetStr(efv_ErrorText, reason);
}

// The code only has to differ from 0, which is what `RefusedForGood` tests in the entry.
void TFileLine::Hold(const std::string& reason) {
    constexpr int kHeldByUs = -1; // no reason code of a partner
    Refuse(kHeldByUs, reason);
}

bool TFileLine::RefusedForGood() const {
    return GetInt(efv_ErrorNumber) != 0;
}

bool TFileLine::Validate() {
    if (!FileExists(file_)) {
        lastError_ = Format(Tr("File \"%s\" does not exist."), file_);
        return false;
    }
    if (!entry_ || entry_->IsValid())
        return true;
    // The entry is let go along with the failure, so the caller must act on this result: a further
    // call has nothing left to compare with.
    entry_.reset();
    lastError_ = Format(Tr("File \"%s\" has been changed after job creation. Sending aborted."), file_);
    return false;
}

Path TFileLine::MoveFileInto(const Path& folder, const FileMoveOptions& options) const {
    const Namesake namesake = options.namesake;
    Path target = folder / file_.filename();
    if (namesake == Namesake::Replace) {
        MoveFileReplacing(file_, target, options.folderSync);
    } else if (namesake == Namesake::Fail) {
        MoveFile(file_, target, options.folderSync);
    } else {
        // Each failed try lengthens the name already tried: "a.txt", then perhaps "a.txt~7", then
        // "a.txt~7~8". Moving without replacing decides whether a name is free, so no separate
        // check can be outrun by another program.
        while (!MoveFileNoReplace(file_, target, options.folderSync))
            target += Format("~%d", GetFileNumber());
    }
    return target;
}

bool TFileLine::MoveFileTo(const Path& folder, const FileMoveOptions& options) {
    // The appended empty part gives both paths a closing separator, so "/in" and "/in/" count as
    // one folder. The comparison is by text alone and does not follow links.
    if ((FilePath() / "").lexically_normal() == (folder / "").lexically_normal())
        return true;
    // An entry that no longer holds would fit the changed file again at its new place, so it stays behind.
    const bool keep = entry_ && options.keepExtInfo && entry_->IsValid();
    // The entry's content is copied out before the move, since the entry itself is dropped
    // afterwards and made anew for the target.
    const TExtFileFlagsBuf buffer = keep ? entry_->GetFileFlagBuf() : TExtFileFlagsBuf();
    Path target;
    try {
        if (options.forceDirectory)
            ForceDirectories(folder);
        target = MoveFileInto(folder, options);
    } catch (const EOSError& error) {
        // A failed move leaves path and entry untouched, so the line still describes the file
        // where it was.
        lastError_ = SysErrorMessage(error.Code());
        return false;
    }
    if (entry_) {
        // Must come before `SetFilename`, because the old entry is deleted under the old path.
        LeaveEntryBehind();
        if (keep)
            entry_ = ExtFileInfo().HandleNewFile(target, buffer);
        else if (options.keepExtInfo)
            entry_ = TExtFileFlags(gpid_, folder); // names nothing, so that `Validate` reports the change
    }
    SetFilename(target);
    return true;
}

// For a file that has been moved already: only the line's path and the old entry are dealt with,
// and no entry is made at the new place.
void TFileLine::MovedTo(const Path& target) {
    if (entry_)
        LeaveEntryBehind();
    SetFilename(target);
}

// Needs an entry. Its id is saved first, since it is needed for the deletion and lives on in the
// line.
void TFileLine::LeaveEntryBehind() {
    gpid_ = entry_->GetGID();
    ExtFileInfo().HandleDeleteFile(gpid_, file_);
    entry_.reset();
}

bool TFileLine::DeleteFile(bool keepExtInfo) {
    try {
        if (entry_ && !keepExtInfo)
            ExtFileInfo().HandleDeleteFile(entry_->GetGID(), file_);
        // Qualified because the member of the same name hides the free function.
        return qx5::DeleteFile(file_);
    } catch (const std::exception&) {
        return false;
    }
}

// Not const, because asking for the date or time may stamp the file and its entry. Receipt type,
// error fields and `keyCode` keep their defaults.
TEERPInfo TFileLine::ReceiptInfo() {
    TEERPInfo info;
    info.signEERP = GetBool(eff_signedEERPrequest);
    info.inDir = ownerList_ ? ownerList_->destPath : FilePath();
    info.date = GetEERPDate();
    info.time = GetEERPTime();
    info.virtFileName = GetVirtualFileName();
    info.physFileName = PhysicalFileName();
    info.sfid = GetSFID();
    info.ownSFID = GetOwnSFID();
    info.fileHash = GetStr(efv_FileHash);
    info.fileSize = FileSize();
    info.timeExt = static_cast<int>(GetInt(efv_dtExtension));
    info.gpid = GID();
    return info;
}

std::string TFileLine::AsCSVList() {
    // Fetched ahead of the call: the order in which arguments are evaluated is not fixed, and this
    // may set the file's date.
    const std::string date = GetEERPDate();
    return Format("\"%s\",\"%s\",%d,%s,%s", PhysicalFileName(), GetVirtualFileName(), FileSize(), date, GetEERPTime());
}

// Turns a name into capital ASCII letters, with "-" for what has no plain form. One character may
// become two: "ß" is 0xDF, entry 31 of the table, so "Maß 1.txt" gives "MASS 1.TXT".
std::string PlainVirtualName(std::string_view name) {
    // The letters of Windows-1252 from 0xC0 on, each as its plain capitals; "-" for the two signs among them.
    static constexpr std::array<std::string_view, 64> kLatinLetters = {
        "A", "A", "A", "A", "AE", "A", "AE", "C", "E", "E", "E", "E", "I",  "I", "I",  "I",  //
        "D", "N", "O", "O", "O",  "O", "OE", "-", "O", "U", "U", "U", "UE", "Y", "TH", "SS", //
        "A", "A", "A", "A", "AE", "A", "AE", "C", "E", "E", "E", "E", "I",  "I", "I",  "I",  //
        "D", "N", "O", "O", "O",  "O", "OE", "-", "O", "U", "U", "U", "UE", "Y", "TH", "Y",  //
    };
    std::string plain;
    for (const char c : ToAnsi(name)) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte is unsigned by now, as `toupper` and the table index below need; a signed char
        // from 0x80 on would be negative.
        if (byte < 0x80)
            plain += static_cast<char>(std::toupper(byte));
        else if (byte >= 0xC0)
            plain += kLatinLetters[byte - 0xC0];
        else if (byte == 0x8A || byte == 0x9A)
            plain += 'S';
        else if (byte == 0x8E || byte == 0x9E)
            plain += 'Z';
        else if (byte == 0x8C || byte == 0x9C)
            plain += "OE";
        else if (byte == 0x9F)
            plain += 'Y';
        else
            plain += '-';
    }
    return plain;
}

} // namespace qx5
