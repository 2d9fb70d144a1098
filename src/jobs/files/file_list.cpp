/*
 * Owns the lines in order in `lines_` and indexes the same objects by full path in `byName_`, so
 * adding, removing or renaming a line has to update both. Folder loading and adding by path reuse
 * a line already present, and removals by name, by filter or on a failed move go through
 * `RemoveIf`. Moves turn each file's failure into a logged message, while the folder syncs wait
 * until the end.
 */
#include "jobs/files/file_list.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "filterengine/flags/ext_file_info.h"
#include "foundation/text.h"
#include "jobs/files/file_line_cert.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/folder_listing.h"

namespace qx5 {
namespace {

using enum TFileMoveToFlag;

constexpr std::string_view kIgnoreList[] = {"START.JOB",  "ENGPART.JOB",  "DENIED.JOB", "ACCEPT.JOB",
                                            "CANCEL.JOB", "CANCELED.JOB", "ABORT.JOB",  "DELAY.JOB"};

// The control name counts only behind a `~` or `$`: "~START.JOB" matches, plain "START.JOB" does
// not. The prefix test also guarantees a first character for `substr(1)` to drop.
bool IsJobControlFile(std::string_view name) {
    return (name.starts_with('~') || name.starts_with('$')) &&
           std::ranges::any_of(kIgnoreList,
                               [&](std::string_view control) { return SameText(name.substr(1), control); });
}

bool HasFlags(const Path& file, TExtFileFlagSet required) {
    const IExtFileFlags entry = ExtFileInfo().GetExtFlagsOfFile(file);
    // The difference holds the required flags that the entry lacks, so it must be empty. A file
    // without an entry fails.
    return entry && (required - entry->GetFlags()).Empty();
}

/// Gives the reason of a failure.
/// Leaves the folders' syncs to the caller, which syncs each folder once after all moves.
std::optional<std::string> TryMove(TFileLine& line, const Path& folder, TFileMoveToFlags flags,
                                   UnsyncedFolders& unsynced) {
    FileMoveOptions options{.keepExtInfo = flags.Contains(fmfKeepExtInfos), .folderSync = FolderSync::ByCaller};
    // With both flags set, overwriting wins over failing; with neither, the default running number
    // applies.
    if (flags.Contains(fmfOverwriteExisting))
        options.namesake = Namesake::Replace;
    else if (flags.Contains(fmfFailIfExists))
        options.namesake = Namesake::Fail;
    try {
        // Appending an empty part gives both paths a trailing separator, so "/a" and "/a/" compare
        // equal. A line already in the target counts as moved, even if its file is gone, as this
        // test comes first.
        if (line.FilePath() / "" == folder / "")
            return std::nullopt;
        if (!FileExists(line.FullFileName()))
            return flags.Contains(fmfIgnoreIfNotExists) ? std::nullopt : std::optional(Tr("File not found."));
        // Both folders are noted before the move, so they get synced even if it fails halfway.
        unsynced.Add(line.FilePath());
        unsynced.Add(folder);
        return line.MoveFileTo(folder, options) ? std::nullopt : std::optional(line.LastError());
    } catch (const std::exception& error) {
        return FaultText(error);
    }
}

} // namespace

TGPID TFileList::GetNewUniqueFileID(const Path& file, TGPID jobId) {
    const auto operation = SysWatch().BeginOperation("FILE", {}, jobId);
    return SysWatch().GetNewGPID(file.native());
}

TFileLine* TFileList::GetFirst() {
    position_ = 0;
    return lines_.empty() ? nullptr : lines_.front().get();
}

TFileLine* TFileList::GetNext() {
    // The cursor belongs to the list, so nested walks disturb each other. Removing lines during a
    // walk can skip some: with A, B, C and the cursor on B, removing A puts C at index 1, and the
    // next call looks at index 2.
    return ++position_ < lines_.size() ? lines_[position_].get() : nullptr;
}

TFileLine* TFileList::Find(const Path& file) const {
    const auto found = byName_.find(file.native());
    return found == byName_.end() ? nullptr : found->second;
}

TFileLine& TFileList::AddFile(std::unique_ptr<TFileLine> line, ExtInfo extInfo) {
    // Destroys a line of the same name, so pointers to it end here. The new line is owned and
    // indexed before its entry is loaded.
    RemoveFile(line->FullFileName());
    TFileLine& added = *lines_.emplace_back(std::move(line));
    added.ownerList_ = this;
    byName_.emplace(added.FullFileName(), &added);
    added.LoadExtInfo(extInfo);
    return added;
}

TFileLine& TFileList::AddFile(const Path& file, ExtInfo extInfo) {
    // A known line is returned as it is; `extInfo` then has no effect.
    TFileLine* known = Find(file);
    return known ? *known : AddFile(std::make_unique<TFileLine>(file), extInfo);
}

void TFileList::AddFiles(const TFileList& other) {
    for (const auto& line : other) {
        if (!Find(line->FullFileName()))
            AddFile(line->Clone());
    }
}

// Compares the pointer as well as the name, because a rename can leave two lines under one name
// and the other must stay indexed.
void TFileList::Forget(const TFileLine& line, const Path& name) {
    auto [entry, last] = byName_.equal_range(name.native());
    while (entry != last)
        entry = entry->second == &line ? byName_.erase(entry) : std::next(entry);
}

// The line must already carry its new name, as that is the key entered here.
void TFileList::Renamed(TFileLine& line, const Path& former) {
    Forget(line, former);
    byName_.emplace(line.FullFileName(), &line);
}

std::unique_ptr<TFileLine> TFileList::ExtractFileLine(std::size_t index) {
    // A bad index throws here, before anything has changed. The caller becomes the owner.
    auto line = std::move(lines_.at(index));
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    Forget(*line, line->FullFileName());
    line->ownerList_ = nullptr;
    return line;
}

bool TFileList::RemoveFile(const Path& file) {
    const TFileLine* found = Find(file);
    return found && RemoveIf([found](const TFileLine& line) { return &line == found; }) > 0;
}

// `unwanted` may rename lines but must not add or remove any, since the collected indexes would no
// longer fit. Emptied slots stay in place until the final erase for the same reason.
std::size_t TFileList::RemoveIf(const std::function<bool(TFileLine&)>& unwanted) {
    // Asking first keeps the list whole should the question throw.
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (unwanted(*lines_[i]))
            indexes.push_back(i);
    }
    for (const std::size_t i : indexes) {
        Forget(*lines_[i], lines_[i]->FullFileName());
        lines_[i].reset();
    }
    return std::erase(lines_, nullptr);
}

std::size_t TFileList::Clear(bool regularFilesOnly) {
    return RemoveIf([&](TFileLine& line) { return !regularFilesOnly || !dynamic_cast<TFileLineCert*>(&line); });
}

void TFileList::LoadDir(const Path& folder, TExtFileFlagSet required) {
    for (const std::string& name : DirContent(folder)) {
        if (!IsIgnoredFile(name) && (required.Empty() || HasFlags(folder / name, required)))
            AddFile(folder / name, ExtInfo::Load);
    }
}

void TFileList::RefreshFromDir(const Path& folder, TExtFileFlagSet required) {
    // Must precede the loading: a changed file's old line would otherwise be found and kept
    // instead of being replaced by a fresh one.
    RemoveIf([](TFileLine& line) { return !line.Validate(); });
    LoadDir(folder, required);
}

bool TFileList::IsIgnoredFile(std::string_view name) const {
    // The length is counted in ANSI characters, not UTF-8 bytes, so an umlaut counts once.
    // `engEXCLUDE` hides names that match, `engONLY` those that don't, and `engIGNORE` equals
    // neither value and hides none on this ground.
    const bool engDat = name.starts_with("ENG") && ToAnsi(name).size() == 26;
    const auto hiddenBy = engDat ? TEngDatFileHandling::engEXCLUDE : TEngDatFileHandling::engONLY;
    return engDatHandling_ == hiddenBy || IsInternalFileName(name) || IsJobControlFile(name);
}

void TFileList::SetEngFileHandling(TEngDatFileHandling handling) {
    // The new value is stored first because `IsIgnoredFile` reads it. Files hidden earlier come
    // back only with another load.
    if (std::exchange(engDatHandling_, handling) != handling)
        RemoveIf([this](const TFileLine& line) { return IsIgnoredFile(line.PhysicalFileName()); });
}

void TFileList::LoadExtInfos(ExtInfo mode) {
    for (const auto& line : lines_)
        line->LoadExtInfo(mode);
}

bool TFileList::MoveFilesTo(const Path& folder, TFileMoveToFlags flags) {
    const bool dropFailed = flags.Contains(fmfRemoveOnError);
    bool allMoved = true;
    // One sync a folder once every file has moved, rather than two for each file: nothing relies on a move before
    // this returns.
    UnsyncedFolders unsynced;
    // The filter does the moving itself. If the second of three files fails, the third is not
    // tried and all lines stay; with `fmfRemoveOnError` the second line is dropped and the third
    // is still tried. The result is false either way.
    RemoveIf([&](TFileLine& line) {
        if (!allMoved && !dropFailed)
            return false;
        const auto operation = SysWatch().BeginOperation("MOVEFILE", {}, line.GID());
        const auto failure = TryMove(line, folder, flags, unsynced);
        if (failure) {
            allMoved = false;
            SysWatch().ErrorFmt(Tr("Error moving file \"%s\" to \"%s\": %s"), line.FullFileName(), folder, *failure);
        }
        return failure && dropFailed;
    });
    try {
        unsynced.Sync();
    } catch (const std::exception& error) {
        // A failed sync makes the result false although the files may all have moved; no line is
        // dropped for it.
        allMoved = false;
        SysWatch().Error(error.what());
    }
    if (flags.Contains(fmfKeepExtInfos))
        ExtFileInfo().Flush(folder);
    return allMoved;
}

bool TFileList::AllFilesProcessed() const {
    // Errors and refusals count as processed too, and an empty list gives true.
    return std::ranges::count(lines_, TFileTransferState::ftsNone, &TFileLine::TransferState) == 0;
}

std::int64_t TFileList::GetSize() const {
    std::int64_t size = 0;
    for (const auto& line : lines_)
        size += line->FileSize();
    return size;
}

std::vector<DateTime> TFileList::FileTimes() const {
    std::vector<DateTime> times;
    for (const auto& line : lines_)
        times.push_back(line->GetDateTime());
    return times;
}

DateTime TFileList::GetNewestFileTime() const {
    // The check for an empty list is needed, as `max` of an empty range is undefined.
    return lines_.empty() ? Now() : std::ranges::max(FileTimes());
}

DateTime TFileList::GetOldestFileTime() const {
    return lines_.empty() ? Now() : std::ranges::min(FileTimes());
}

std::vector<std::string> TFileList::FileListToStringList(bool includePath) const {
    std::vector<std::string> names;
    for (const auto& line : lines_)
        names.push_back(includePath ? line->FullFileName().native() : line->PhysicalFileName());
    return names;
}

std::vector<std::string> TFileList::AsCSVList() const {
    std::vector<std::string> rows;
    for (const auto& line : lines_)
        rows.push_back(line->AsCSVList());
    return rows;
}

} // namespace qx5
