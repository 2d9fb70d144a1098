/*
 * Holds what partner tables have in common: creating the file, moving the cursor to a partner,
 * saving or deleting the current record, and finding a free key code. The notes are cached on
 * first request and dropped as soon as another record is loaded.
 */
#include "common/partners/partner_db.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr std::string_view kKeyCodeField = "KEYCODE";

/// The number of the day, counted from the year 1, times 1000, plus the milliseconds since midnight.
std::int64_t KeyCodeSeed(DateTime now) {
    // The milliseconds run up to 86,399,999 while a day adds only 1000, so different days can give
    // the same seed. `UnusedKeyCode` therefore relies on its lookup, not on the seed being unique.
    const auto days = std::chrono::floor<std::chrono::days>(now - DateTime::From({1, 1, 1})).count() + 1;
    return days * 1000 + now.TimeOfDay().count();
}

} // namespace

bool TPartnerDB::CreatePartnerTable(const Path& file, std::span<const TDataBaseField> columns, int memoBlockSize,
                                    FileRights rights) {
    try {
        ForceDirectories(file.parent_path());
    } catch (const EOSError& error) {
        SysWatch().ErrorFmt(Tr("Error creating database \"%s\": %s"), file, SysErrorMessage(error.Code()));
        return false;
    }
    try {
        if (!FileExists(file))
            CreateTable(file, columns, memoBlockSize, rights);
        return true;
    } catch (const std::exception& error) {
        LogFault(error, Format(Tr("Error creating database \"%s\": [%s] %s"), file, GradeTag(error), error.what()));
        return false;
    }
}

bool TPartnerDB::SetPartner(std::string_view keyCode) {
    if (keyCode.empty())
        return false;
    // A deleted or stale record does not pass for the current one; the key is then looked up
    // again.
    const bool isCurrent = GetRecNo() != 0 && !GetDeleted() && GetKeyCode() == keyCode;
    if (isCurrent && !IsRecordStale())
        return true;
    return FindFirstSet(kKeyCodeField, ToAnsi(keyCode)).has_value();
}

void TPartnerDB::SaveCurrentSet() {
    // The notes must be in the record before `SaveSet` writes it. An empty cache means that nobody
    // touched them.
    if (notes_)
        SaveNotes(*notes_);
    SaveSet();
}

void TPartnerDB::DeleteCurrentSet() {
    if (GetRecNo() == 0)
        return;
    SetDeleted(true);
    SaveSet();
}

const std::vector<std::string>& TPartnerDB::GetNotes() const {
    if (!notes_)
        notes_ = AssignNotes();
    // The reference points into the cache, so it must not be kept once another record is loaded.
    return *notes_;
}

std::string TPartnerDB::GetNotesFirstLine() const {
    return GetNotes().empty() ? std::string() : Trim(GetNotes().front());
}

TPartnerInfo TPartnerDB::GetPartnerInfo() const {
    return {.name = GetName(),
            .keyCode = GetKeyCode(),
            .group = GetGroup(),
            .typ = GetPartnerType(),
            .features = GetPartnerFeatures(),
            .userGroups = GetUserGroups(),
            .inDir = GetDirIncoming(),
            .outDir = GetDirOutgoing(),
            .enabled = GetEnabled()};
}

std::vector<TPartnerInfo> TPartnerDB::ListPartners() {
    std::vector<TPartnerInfo> partners;
    for (bool more = GetFirstSet(); more; more = GetNextSet())
        partners.push_back(GetPartnerInfo());
    return partners;
}

std::string TPartnerDB::UnusedKeyCode(std::string_view prefix, int digits) const {
    // A cursor of its own, so that the search does not move this one off its record.
    TDataBase saved(GetFileName(), DBMode::Read);
    const std::uint64_t seed = KeyCodeSeed(Now());
    // Each retry scales the value by a random factor from 0 to just under 2: 739,000,000 / 250 is
    // 2,956,000, and times 300 that gives 886,800,000.
    for (std::uint64_t value = seed;; value = value / 250 * RandomBelow(500)) {
        // A value that has shrunk to 0 would stay there for ever.
        if (value == 0)
            value = seed;
        // For 6 digits the inner call yields "%06X". Short values are padded with zeros, and of
        // longer ones the leading digits are kept: 0x12345678 becomes "123456".
        const std::string hex = Format(Format("%%0%dX", digits), value);
        const std::string keyCode = std::string(prefix) + hex.substr(0, digits);
        if (!saved.FindFirstSet(kKeyCodeField, ToAnsi(keyCode)))
            return keyCode;
    }
}

void TPartnerDB::OnRecordLoaded() {
    // If the cache stayed, the next `SaveCurrentSet` would write the last partner's notes into
    // this record.
    notes_.reset();
    OnSetSelectionChanged();
}

} // namespace qx5
