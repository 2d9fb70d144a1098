/*
 * Keeps one table per folder in a map behind a single mutex, and copies entries to and from a
 * file's metadata. Open hands out a table together with the lock, and since the timer takes the
 * same lock to drop idle tables, the pointer is good just as long as the lock is held. The mutex
 * is not recursive, so a member that holds a table must not call anything that opens one again.
 */
#include "filterengine/flags/ext_file_info.h"

#include "platform/file_names.h"
#include "platform/services.h"

namespace qx5 {
namespace {

using enum TExtFileVar;

constexpr std::chrono::seconds kTimerInterval(10);

/// The members of an enumeration, up to `last`.
template <typename Enum>
std::vector<Enum> MembersThrough(Enum last) {
    // Counts from 0, so the enumeration must have no gaps, and an enumerator added after `last` is
    // missed until the callers name it.
    std::vector<Enum> members;
    for (int i = 0; i <= static_cast<int>(last); ++i)
        members.push_back(static_cast<Enum>(i));
    return members;
}

/// The folder as its table is known by: without ".", ".." or a separator at the end. Most paths come so already, and
/// making one so would cost more than the look-up, which every read of a flag makes.
Path TableKey(const Path& folder) {
    const std::string& text = folder.native();
    const bool plain = !text.empty() && text.back() != '/' && text != "." && !text.starts_with("./") &&
                       text.find("//") == std::string::npos && text.find("/.") == std::string::npos;
    // The added separator is what parent_path takes off again: "a/./b" becomes "a/./b/", then
    // "a/b/", then "a/b". Without it the folder "b" itself would go. "." ends as the empty path,
    // the key that a bare file name's parent has too.
    return plain ? folder : (folder / "").lexically_normal().parent_path();
}

} // namespace

TExtFileInfo& ExtFileInfo() {
    return Service<TExtFileInfo>();
}

TExtFileInfo::TExtFileInfo() {
    releaseTimer_.emplace(kTimerInterval, [this] { OnTimer(); });
    releaseTimer_->SetEnabled(true);
}

TExtFileInfo::~TExtFileInfo() {
    // The timer goes first because OnTimer walks and erases from the same map, and the loop below
    // takes no lock.
    releaseTimer_.reset();
    for (auto& [folder, table] : folders_)
        table.Close();
}

TExtFileInfo::LockedTable TExtFileInfo::Open(const Path& folder, Create create) {
    const Path key = TableKey(folder);
    std::unique_lock lock(mutex_);
    // Memory is asked before the disk, since a new table may not have written its file yet.
    if (create == Create::No && !folders_.contains(key) && !FileExists(key / kFlagFileName))
        return {std::move(lock), nullptr};
    // Builds a table only when the key is new. Map nodes do not move, so the pointer survives
    // later insertions. With Create::Yes it is never null, which is why such callers do not test
    // it.
    TExtDirInfo& table = folders_.try_emplace(key, key, &writes_).first->second;
    return {std::move(lock), &table};
}

IExtFileFlags TExtFileInfo::GetExtFlagsOfFile(const Path& file) {
    const auto table = Open(file.parent_path());
    const auto gpid = table && FileExists(file) ? table->Find(file.filename()) : std::nullopt;
    return gpid ? IExtFileFlags({*gpid, file.parent_path()}) : std::nullopt;
}

// Does not ask whether the file exists, so it can still give the id for one that is already gone.
TGPID TExtFileInfo::GetGID(const Path& file) {
    const auto table = Open(file.parent_path());
    return table ? table->Find(file.filename()).value_or(0) : 0;
}

std::vector<std::string> TExtFileInfo::GetFiles(const Path& folder) {
    const auto table = Open(folder);
    if (!table)
        return {};
    table->Cleanup();
    return table->FileNames();
}

IExtFileFlags TExtFileInfo::HandleNewFile(const Path& file, TGPID gpid) {
    const auto info = StatFile(file);
    if (!info || info->isFolder)
        return std::nullopt;
    Open(file.parent_path(), Create::Yes)->Register(gpid, *info, TExtDirInfo::Match::Exact);
    return TExtFileFlags(gpid, file.parent_path());
}

TExtFileFlags TExtFileInfo::HandleNewFile(const Path& file, TGPID gpid, const TFileStreamEx& opened) {
    const auto seen = StatFile(opened.FileName());
    // The entry gets the name of `file`, but size and time come from the stream, which may be
    // writing under another name. If that file cannot be examined, the current time stands in.
    const FileInfo info{file.filename(), opened.Size(), seen ? seen->modified : SystemNow()};
    Open(file.parent_path(), Create::Yes)->Register(gpid, info, TExtDirInfo::Match::Consistent);
    return {gpid, file.parent_path()};
}

IExtFileFlags TExtFileInfo::HandleNewFile(const Path& file, const TExtFileFlagsBuf& buffer) {
    const auto info = StatFile(file);
    if (!info || info->isFolder)
        return std::nullopt;
    const auto table = Open(file.parent_path(), Create::Yes);
    table->Register(buffer.gpid, *info, TExtDirInfo::Match::Exact);
    // SetFrom would open the table again and block on the lock held here. Registering comes first,
    // as it may discard the entry's values.
    TExtFileFlags::Fill(*table.table, buffer.gpid, buffer);
    return TExtFileFlags(buffer.gpid, file.parent_path());
}

void TExtFileInfo::HandleDeleteFile(TGPID gpid, const Path& file) {
    if (const auto table = Open(file.parent_path()))
        table->Remove(gpid);
}

bool TExtFileInfo::Flush(const Path& folder) {
    const auto table = Open(folder);
    return !table || table->Flush();
}

void TExtFileInfo::OnTimer() {
    const std::lock_guard lock(mutex_);
    for (auto folder = folders_.begin(); folder != folders_.end();)
        folder = folder->second.OnTimer() ? folders_.erase(folder) : std::next(folder);
}

void GetMetaDataFromExtFileFlags(const Path& file, TMetaDataList& metaData) {
    const IExtFileFlags entry = ExtFileInfo().GetExtFlagsOfFile(file);
    if (!entry)
        return;
    // GetFlags does not test the entry, so IsValid must. If it fails, the flags are all set to
    // "0", and of the variables just the id remains, which the handle answers by itself.
    const TExtFileFlagSet flags = entry->IsValid() ? entry->GetFlags() : TExtFileFlagSet();
    for (const TExtFileFlag flag : MembersThrough(TExtFileFlag::eff_errCipher)) {
        if (!FileFlagName(flag).empty())
            metaData.SetValue(FileFlagName(flag), flags.Contains(flag) ? "1" : "0");
    }
    for (const TExtFileVar variable : MembersThrough(efv_Description)) {
        if (const std::string value = entry->GetVar(variable); !value.empty())
            metaData.SetValue(FileVarName(variable), value);
    }
}

void SaveMetaDataToExtFileFlags(const Path& file, const TMetaDataList& metaData, TGPID gpid) {
    if (gpid == 0)
        return;
    // Otherwise registering could keep a matching entry, and variables that the metadata lacks
    // would retain their old values.
    ExtFileInfo().HandleDeleteFile(gpid, file);
    const IExtFileFlags entry = ExtFileInfo().HandleNewFile(file, gpid);
    if (!entry)
        return;
    TExtFileFlagSet flags;
    for (const TExtFileFlag flag : MembersThrough(TExtFileFlag::eff_errCipher)) {
        if (metaData.GetValue(FileFlagName(flag)) == "1")
            flags.Insert(flag);
    }
    entry->SetFlags(flags);

    // Registration has just set these. A size taken from the metadata could differ from the
    // file's, and the next SetVar would then remove the entry.
    constexpr EnumSet<TExtFileVar> fromTheFile = {efv_GID, efv_PhysicalFileName, efv_FileSize, efv_FileDate};
    for (const TExtFileVar variable : MembersThrough(efv_Description)) {
        const std::string value = metaData.GetValue(FileVarName(variable));
        if (!fromTheFile.Contains(variable) && !value.empty())
            entry->SetVar(variable, value);
    }
}

} // namespace qx5
