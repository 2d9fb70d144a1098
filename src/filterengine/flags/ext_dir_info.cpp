#include "filterengine/flags/ext_dir_info.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/dos_time.h"
#include "foundation/numbers.h"
#include "foundation/task_lane.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/file_names.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TExtFileVar;

constexpr int kFlushThreshold = 10;
constexpr std::size_t kLargeTable = 100;
constexpr int kLargeTableFactor = 2;
constexpr auto kFlushAfter = 5s;
constexpr auto kReleaseAfter = 5min;
constexpr int kTimeTolerance = 2;
constexpr AnsiView kFlagsKey = "Flags";
/// What the consistency test reads of an entry, beside its file and its flag `eff_EERPexpected`: a write of any other
/// variable leaves every verdict as it was.
constexpr EnumSet<TExtFileVar> kTestedVars = {efv_PhysicalFileName, efv_FileSize, efv_FileDate};

AnsiString SectionOf(TGPID gpid) {
    return IntToAnsi(gpid);
}

/// A variable's keys: where its text stands, and where it stands percent-encoded when a line of Windows-1252 cannot
/// hold it as it is. Made once, since every read of a flag looks them up.
struct VarKeys {
    AnsiString plain;
    AnsiString exact;
};

const VarKeys& KeysOf(TExtFileVar variable) {
    static const std::vector<VarKeys> keys = [] {
        std::vector<VarKeys> all;
        for (int i = 0; i <= static_cast<int>(efv_Description); ++i) {
            AnsiString plain = ToAnsi(FileVarName(static_cast<TExtFileVar>(i)));
            AnsiString exact = plain + ".Exact";
            all.push_back({std::move(plain), std::move(exact)});
        }
        return all;
    }();
    return keys[static_cast<std::size_t>(variable)];
}

const AnsiString& KeyOf(TExtFileVar variable) {
    return KeysOf(variable).plain;
}

const AnsiString& ExactKeyOf(TExtFileVar variable) {
    return KeysOf(variable).exact;
}

void CopySections(const TMyMemIniFile& from, TMyMemIniFile& to) {
    for (const AnsiString& section : from.ReadSections()) {
        to.EraseSection(section);
        for (const auto& entry : from.ReadSectionValues(section))
            to.WriteString(section, entry.key, entry.value.value_or(""));
    }
}

/// What we write: a section for each process id, and keys with values in it. Anything else is damage, which must
/// not pass for a file without entries and then be deleted as one.
void CheckWritten(const TMyMemIniFile& ini, const Path& file) {
    const std::vector<AnsiString> sections = ini.ReadSections();
    std::error_code error;
    const bool empty = !std::filesystem::exists(file, error) || std::filesystem::file_size(file, error) == 0;
    bool sound = !sections.empty() || empty;
    for (const AnsiString& section : sections) {
        sound = sound && !section.empty() &&
                std::ranges::all_of(section, [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
        for (const auto& entry : ini.ReadSectionValues(section))
            sound = sound && entry.value.has_value();
    }
    if (!sound)
        throw EIniFileError(Format(Tr("The file \"%s\" is damaged."), file));
}

std::atomic<std::uint64_t> lastVersion{0};
thread_local SingleFileCheck* currentCheck = nullptr;

void LogFolderFailure(const Path& folder, const std::string& pattern, const std::exception& error) {
    const auto operation = SysWatch().BeginOperation("EXTFILEFLAGS");
    LogFault(error, Format(pattern, folder, GradeTag(error), error.what()));
}

} // namespace

SingleFileCheck::SingleFileCheck() : outer_(std::exchange(currentCheck, this)) {}

SingleFileCheck::~SingleFileCheck() {
    currentCheck = outer_;
}

std::optional<bool> SingleFileCheck::Held(std::uint64_t version, TGPID gpid) {
    SingleFileCheck* check = currentCheck;
    while (check && check->outer_)
        check = check->outer_;
    if (!check)
        return std::nullopt;
    for (const Seen& seen : check->seen_) {
        if (seen.version == version && seen.gpid == gpid)
            return seen.holds;
    }
    return std::nullopt;
}

void SingleFileCheck::Note(std::uint64_t version, TGPID gpid, bool holds) {
    SingleFileCheck* check = currentCheck;
    while (check && check->outer_)
        check = check->outer_;
    if (check)
        check->seen_.push_back({version, gpid, holds});
}

TExtDirInfo::TExtDirInfo(Path folder, TaskLane* writes)
    : folder_(std::move(folder)), ini_(folder_ / kFlagFileName), writes_(writes) {
    Changed();
    Load();
}

void TExtDirInfo::Changed() {
    version_ = ++lastVersion;
}

/// What was written while the file could not be read is kept, on top of the file's entries.
bool TExtDirInfo::Load() {
    const std::string failure = Tr("Error loading flags for \"%s\": [%s] %s");
    TMyMemIniFile stored(ini_.FileName());
    try {
        try {
            stored.LoadFromFile();
            CheckWritten(stored, ResolveCaseBlind(ini_.FileName()));
        } catch (const EIniFileError& damage) {
            LogFailure(failure, damage);
            stored = TMyMemIniFile(ini_.FileName());
            SysWatch().Hint(Format(Tr("The per-file flags of \"%s\" were kept as \"%s\"; files of jobs in that "
                                      "folder leave their jobs."),
                                   folder_, MoveDamagedFileAside(ResolveCaseBlind(ini_.FileName()))));
        }
    } catch (const std::exception& error) {
        LogFailure(failure, error);
        return false;
    }
    CopySections(ini_, stored);
    ini_ = std::move(stored);
    Changed();
    idsByName_.clear();
    for (const TGPID gpid : Ids())
        idsByName_.emplace(Read(gpid, efv_PhysicalFileName), gpid);
    return loaded_ = true;
}

void TExtDirInfo::LogFailure(const std::string& pattern, const std::exception& error) const {
    LogFolderFailure(folder_, pattern, error);
}

void TExtDirInfo::Register(TGPID gpid, const FileInfo& file, Match match) {
    const std::int32_t time = ToDosTime(file.modified);
    const bool matches =
        match == Match::Exact ? Fits(gpid, file) && ReadNumber(gpid, efv_FileDate) == time : Holds(gpid, file);
    if (!matches || Read(gpid, efv_PhysicalFileName) != file.name)
        Erase(gpid);
    Write(gpid, efv_PhysicalFileName, file.name);
    ini_.WriteInteger(SectionOf(gpid), KeyOf(efv_FileDate), time);
    ini_.WriteInt64(SectionOf(gpid), KeyOf(efv_FileSize), file.size);
    ini_.WriteInt64(SectionOf(gpid), KeyOf(efv_UncompressedFileSize), file.size);
    Changed();
    CountChange();
}

void TExtDirInfo::Remove(TGPID gpid) {
    Erase(gpid);
    CountChange();
}

void TExtDirInfo::Erase(TGPID gpid) {
    ForgetName(gpid);
    ini_.EraseSection(SectionOf(gpid));
    Changed();
}

void TExtDirInfo::ForgetName(TGPID gpid) {
    auto [entry, end] = idsByName_.equal_range(Read(gpid, efv_PhysicalFileName));
    while (entry != end)
        entry = entry->second == gpid ? idsByName_.erase(entry) : std::next(entry);
}

std::optional<FileInfo> TExtDirInfo::FileOf(TGPID gpid) const {
    return StatFile(folder_ / Read(gpid, efv_PhysicalFileName));
}

bool TExtDirInfo::Fits(TGPID gpid, const std::optional<FileInfo>& file) const {
    return file && !file->isFolder && StrToInt64Def(Read(gpid, efv_FileSize), 0) == file->size &&
           std::abs(ReadNumber(gpid, efv_FileDate) - ToDosTime(file->modified)) <= kTimeTolerance;
}

bool TExtDirInfo::AwaitsReceipt(TGPID gpid) const {
    return FromStoredFlags(ReadFlags(gpid)).Contains(TExtFileFlag::eff_EERPexpected);
}

bool TExtDirInfo::Holds(TGPID gpid, const std::optional<FileInfo>& file) const {
    return Fits(gpid, file) || AwaitsReceipt(gpid);
}

bool TExtDirInfo::IsConsistentData(TGPID gpid) {
    if (const auto held = SingleFileCheck::Held(version_, gpid))
        return *held;
    const bool holds = Holds(gpid, FileOf(gpid));
    if (!holds && ini_.SectionExists(SectionOf(gpid))) {
        Remove(gpid);
        CountChange();
    }
    SingleFileCheck::Note(version_, gpid, holds);
    return holds;
}

void TExtDirInfo::Cleanup() {
    for (const TGPID gpid : Ids()) {
        if (!Holds(gpid, FileOf(gpid)))
            Erase(gpid);
    }
}

std::vector<TGPID> TExtDirInfo::Ids() const {
    std::vector<TGPID> ids;
    for (const AnsiString& section : ini_.ReadSections()) {
        if (const auto gpid = TryStrToInt64(section))
            ids.push_back(*gpid);
    }
    return ids;
}

std::optional<TGPID> TExtDirInfo::Find(const std::string& fileName) const {
    const auto [first, end] = idsByName_.equal_range(fileName);
    if (first == end)
        return std::nullopt;
    if (std::next(first) == end && !AwaitsReceipt(first->second))
        return first->second; // whoever takes it tests it against the file
    const auto file = StatFile(folder_ / fileName);
    for (auto entry = first; entry != end; ++entry) {
        if (Fits(entry->second, file))
            return entry->second;
    }
    // An entry that waits for a receipt outlives a change of its file and its move, for whoever holds it. A file under
    // its name that does not fit it is another one, as when a crash has left the entry behind a file that was sent
    // and moved away: taking its process id, date and time would offer that file as the one already sent.
    for (auto entry = first; entry != end; ++entry) {
        if (!AwaitsReceipt(entry->second))
            return entry->second;
    }
    return std::nullopt;
}

std::vector<std::string> TExtDirInfo::FileNames() const {
    std::vector<std::string> names;
    for (const TGPID gpid : Ids())
        names.push_back(Read(gpid, efv_PhysicalFileName));
    return names;
}

std::string TExtDirInfo::Read(TGPID gpid, TExtFileVar variable) const {
    const AnsiString section = SectionOf(gpid);
    if (const auto exact = ini_.Find(section, ExactKeyOf(variable)))
        return PercentDecode(AsBytes(*exact));
    return ToUtf8(ini_.ReadString(section, KeyOf(variable)));
}

std::int64_t TExtDirInfo::ReadNumber(TGPID gpid, TExtFileVar variable) const {
    if (variable == efv_FileDate)
        return static_cast<std::int32_t>(StrToInt64Def(Read(gpid, variable), 0));
    return ini_.ReadInt64(SectionOf(gpid), KeyOf(variable), 0);
}

void TExtDirInfo::Write(TGPID gpid, TExtFileVar variable, std::string_view text) {
    if (Read(gpid, variable) == text)
        return;
    if (variable == efv_PhysicalFileName) {
        ForgetName(gpid);
        idsByName_.emplace(text, gpid);
    }
    const AnsiString section = SectionOf(gpid);
    if (kTestedVars.Contains(variable) || !ini_.SectionExists(section)) // or a new entry
        Changed();
    ini_.DeleteKey(section, ExactKeyOf(variable));
    if (text.empty())
        return ini_.DeleteKey(section, KeyOf(variable));
    ini_.WriteString(section, KeyOf(variable), ToAnsi(text));
    if (Read(gpid, variable) != text)
        ini_.WriteString(section, ExactKeyOf(variable), ToAnsi(PercentEncode(text)));
}

std::string TExtDirInfo::StoredNumber(std::int64_t value) {
    return value == 0 ? std::string() : Format("$%X", static_cast<std::uint64_t>(value));
}

std::uint32_t TExtDirInfo::ReadFlags(TGPID gpid) const {
    return static_cast<std::uint32_t>(ini_.ReadInteger(SectionOf(gpid), kFlagsKey, 0));
}

void TExtDirInfo::WriteFlags(TGPID gpid, std::uint32_t flags) {
    const bool existed = ini_.SectionExists(SectionOf(gpid));
    const bool awaited = AwaitsReceipt(gpid);
    ini_.WriteInt64(SectionOf(gpid), kFlagsKey, flags);
    if (!existed || AwaitsReceipt(gpid) != awaited)
        Changed();
}

void TExtDirInfo::CountChange() {
    if (++changes_ < (IsLarge() ? static_cast<int>(idsByName_.size()) * kLargeTableFactor : kFlushThreshold))
        return;
    if (writes_ && loaded_)
        FlushOnLane();
    else
        Flush();
}

void TExtDirInfo::FlushOnLane() {
    // The text as it is now. The lane writes the texts in the order they were taken, and a flush here waits for it
    // first, so no text is overtaken by an earlier one. The text counts as changed until a flush here has written it.
    writes_->Queue([file = ini_.FileName(), text = ini_.GetText(), failed = laneFailed_, folder = folder_] {
        try {
            WriteFileDurably(ResolveCaseBlind(file), AsBytes(text));
        } catch (const std::exception& error) {
            // Marked before it is told, so that whoever reads the report finds the text owed.
            failed->store(true);
            LogFolderFailure(folder, Tr("Error saving flags for \"%s\": [%s] %s"), error);
        }
    });
    changes_ = 0;
}

bool TExtDirInfo::AwaitLane() {
    if (!writes_)
        return false;
    writes_->WaitAll();
    return laneFailed_->exchange(false);
}

void TExtDirInfo::CountUrgentChange() {
    if (IsLarge())
        CountChange();
    else
        Flush();
}

bool TExtDirInfo::IsLarge() const {
    return idsByName_.size() > kLargeTable;
}

bool TExtDirInfo::Flush() {
    if (!loaded_ && !Load())
        return false;
    AwaitLane(); // what failed there is written below, since the text counts as changed until it is
    try {
        ini_.UpdateFile();
    } catch (const std::exception& error) {
        LogFailure(Tr("Error saving flags for \"%s\": [%s] %s"), error);
        return false;
    }
    changes_ = 0;
    return true;
}

bool TExtDirInfo::OnTimer() {
    if (laneFailed_->exchange(false))
        changes_ = std::max(changes_, 1); // written again below
    const auto age = SteadyNow() - since_;
    if (changes_ > 0 && age > kFlushAfter) {
        // What fails here is tried again after the next change, and before the folder is released.
        Flush();
        changes_ = 0;
    } else if (age > kReleaseAfter) {
        since_ = SteadyNow();
        return Close();
    }
    return false;
}

bool TExtDirInfo::Close() {
    if (!loaded_ && ini_.IsEmpty())
        return true;
    Cleanup();
    if (!loaded_ || !ini_.IsEmpty())
        return Flush();
    AwaitLane(); // a text that is still to be written would bring the file back
    std::error_code ignored;
    std::filesystem::remove(ResolveCaseBlind(ini_.FileName()), ignored);
    return true;
}

} // namespace qx5
