#include "filterengine/poller/folder_scanner.h"

#include "common/oplog/sys_watch.h"
#include "platform/folder_listing.h"

#include <algorithm>

namespace qx5 {
namespace {

void SettleConflicts(SearchPattern& shared, const SearchPattern& wanted) {
    const auto warn = [&](const std::string& text) { SysWatch().Warning(Format(text, shared.Key()), kDetail); };
    if (shared.allowBatch && !wanted.allowBatch)
        warn(Tr("AllowBatch conflict: Search pattern \"%s\" already registered with AllowBatch=true. Keeping "
                "AllowBatch=true."));
    if (!shared.allowBatch && wanted.allowBatch)
        warn(Tr("AllowBatch conflict: Search pattern \"%s\" already registered with AllowBatch=false. Setting "
                "AllowBatch=true."));
    if (shared.delay != wanted.delay)
        warn(Tr("AllowBatch conflict: Search pattern \"%s\" already registered with different delay value. Applying "
                "higher delay."));
    shared.allowBatch = shared.allowBatch || wanted.allowBatch;
    shared.delay = std::max(shared.delay, wanted.delay);
    for (const std::string& exclude : wanted.excludes) {
        if (std::ranges::count(shared.excludes, exclude) == 0)
            shared.excludes.push_back(exclude);
    }
}

std::vector<FileInfo> MatchingFiles(const SearchPattern& pattern) {
    std::vector<FileInfo> files = ListFolder(pattern.folder);
    const auto drop = [&](const std::string& mask, bool matching) {
        const FileMask parsed = FileMask::Parse(mask).value();
        std::erase_if(files, [&](const FileInfo& file) { return parsed.Matches(file.name) == matching; });
    };
    drop(pattern.mask, false);
    for (const std::string& exclude : pattern.excludes)
        drop(exclude, true);
    return files;
}

TGPID AnnounceNewFile(const Path& file, std::chrono::seconds delay) {
    const TGPID gpid = SysWatch().GetNewGPID(file.native());
    SysWatch().Status(delay.count() == 0 ? Format(Tr("New file found: \"%s\""), file)
                                         : Format(Tr("New file found: \"%s\" - Processing delayed by %d seconds"), file,
                                                  delay.count()));
    SysWatch().SetGPID(0);
    return gpid;
}

} // namespace

std::list<FolderScanner::TPatternListItem>::iterator FolderScanner::Find(const std::string& key) {
    return std::ranges::find(patterns_, key, [](const TPatternListItem& entry) { return entry.pattern.Key(); });
}

void FolderScanner::AddPattern(const SearchPattern& wanted) {
    if (wanted.Key().empty())
        return SysWatch().Warning(Format(Tr("Invalid search pattern parameter \"%s\""), wanted.Key()));
    auto entry = Find(wanted.Key());
    if (entry == patterns_.end())
        entry = patterns_.emplace(entry);
    if (entry->refCount++ > 0)
        return SettleConflicts(entry->pattern, wanted);
    entry->pattern = wanted;
    entry->lingered = false;
    SysWatch().Status(Format(Tr("Search pattern \"%s\" added."), wanted.Key()));
}

void FolderScanner::RemovePattern(const std::string& key) {
    SysWatch().Status(Format(Tr("Removing pattern \"%s\"."), key));
    const auto entry = Find(key);
    if (entry == patterns_.end() || entry->refCount == 0 || --entry->refCount > 0)
        return;
    std::erase_if(entry->found, [](const auto& file) { return file.second.due.has_value(); });
    for (auto& [name, file] : entry->found)
        file.inherited = true;
}

void FolderScanner::Forget(const std::string& key, const std::vector<std::string>& fileNames) {
    const auto entry = Find(key);
    if (entry == patterns_.end())
        return;
    for (const std::string& name : fileNames) {
        if (const auto file = entry->found.find(name); file != entry->found.end() && file->second.inherited)
            entry->found.erase(file);
    }
}

void FolderScanner::Retry(const std::string& key, const std::vector<HandedOn>& files) {
    const auto entry = Find(key);
    if (entry == patterns_.end())
        return;
    for (const HandedOn& failed : files) {
        const auto file = entry->found.find(failed.name);
        if (file == entry->found.end() || file->second.due || file->second.gpid != failed.gpid)
            continue;
        constexpr int kMostDoublings = 5;
        file->second.due = SteadyNow() + retryPause_ * (1 << std::min(file->second.failures++, kMostDoublings));
    }
}

void FolderScanner::Scan(const Push& push, const std::stop_token& stop) {
    const auto operation = SysWatch().BeginOperation("AUTOMATION");
    processed_ = 0;
    patterns_.remove_if([](const TPatternListItem& entry) { return entry.lingered; });
    for (TPatternListItem& entry : patterns_) {
        entry.lingered = entry.refCount == 0;
        if (entry.lingered)
            continue;
        try {
            Search(entry, stop);
            PushDueFiles(entry, push);
        } catch (const std::exception& error) {
            SysWatch().SetGPID(0);
            SysWatch().ErrorFmt(Tr("Fatal error: %s"), error.what());
        }
    }
    inaccessible_.RemoveVanished();
}

void FolderScanner::Search(TPatternListItem& entry, const std::stop_token& stop) {
    FoundFiles found;
    for (const FileInfo& file : MatchingFiles(entry.pattern)) {
        if (stop.stop_requested())
            return;
        if (const auto seen = Examine(entry, file))
            found.emplace(file.name, *seen);
    }
    entry.found = std::move(found);
}

/// None for a file that cannot be taken yet.
std::optional<FolderScanner::TFoundFile> FolderScanner::Examine(const TPatternListItem& entry, const FileInfo& file) {
    const auto known = entry.found.find(file.name);
    const bool isKnown = known != entry.found.end();
    if (isKnown && known->second.size == file.size && known->second.time == file.modified)
        return known->second;

    const Path path = entry.pattern.folder / file.name;
    if (!inaccessible_.TryOpenFile(path))
        return std::nullopt;
    // Its writer may have ended since the listing, and the file must not count as changed for that.
    const FileInfo complete = StatFile(path).value_or(file);
    ++processed_;
    const bool isWaiting = isKnown && known->second.due;
    const TGPID gpid = isWaiting ? known->second.gpid : AnnounceNewFile(path, entry.pattern.delay);
    return TFoundFile{complete.size, complete.modified, gpid, SteadyNow() + entry.pattern.delay};
}

void FolderScanner::PushDueFiles(TPatternListItem& entry, const Push& push) {
    const SearchPattern& pattern = entry.pattern;
    // In the order in which they were found. A file of a batch taken again after its graph failed goes on its own,
    // and neither waits for nor holds back the new ones: one that always fails would keep each later batch failing.
    std::map<TGPID, FoundFiles::pointer> due;
    std::map<TGPID, FoundFiles::pointer> alone;
    bool batchWaits = false;
    for (auto& file : entry.found) {
        if (!file.second.due)
            continue;
        const bool apart = pattern.allowBatch && file.second.failures > 0;
        if (SteadyNow() >= *file.second.due)
            (apart ? alone : due).emplace(file.second.gpid, &file);
        else
            batchWaits = batchWaits || (pattern.allowBatch && !apart);
    }
    if (batchWaits)
        due.clear();
    const auto handOn = [&](PinItemPtr item) {
        item->sourceId = pattern.Key();
        push(std::move(item));
    };
    const auto handOnBatch = [&](const std::map<TGPID, FoundFiles::pointer>& files) {
        PinItemPtr batch = CreatePinItem();
        for (const auto& [gpid, file] : files)
            batch->AddFile(pattern.folder / file->first, gpid);
        handOn(std::move(batch));
    };
    for (const auto& [gpid, file] : due) {
        file->second.due.reset();
        if (!pattern.allowBatch)
            handOn(CreatePinItem(pattern.folder / file->first, gpid));
    }
    if (pattern.allowBatch && !due.empty())
        handOnBatch(due);
    for (const auto& one : alone) {
        one.second->second.due.reset();
        handOnBatch({one});
    }
}

std::set<Path> FolderScanner::Folders() const {
    std::set<Path> folders;
    for (const TPatternListItem& entry : patterns_)
        if (entry.refCount > 0)
            folders.insert(entry.pattern.folder);
    return folders;
}

std::string FolderScanner::StatusText() const {
    std::size_t patterns = 0;
    std::size_t found = 0;
    for (const TPatternListItem& entry : patterns_) {
        patterns += entry.refCount > 0;
        found += entry.refCount > 0 ? entry.found.size() : 0;
    }
    return Format(Tr("Registered patterns: %d / Last polling: %s files found, %d files processed"), patterns,
                  std::to_string(found), processed_);
}

} // namespace qx5
