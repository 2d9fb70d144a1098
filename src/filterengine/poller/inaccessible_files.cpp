#include "filterengine/poller/inaccessible_files.h"

#include "common/oplog/sys_watch.h"

namespace qx5 {
namespace {

constexpr int kScansBetweenReminders = 60;

} // namespace

std::unique_ptr<TFileStreamEx> TInaccessibleFilesList::TryOpenFile(const Path& file, FileMode mode) {
    const bool exists = FileExists(file);
    if (exists && !completeness_.IsComplete(file)) {
        AddFile(file, SysErrorMessage(EBUSY));
        return nullptr;
    }
    try {
        auto stream = exists || mode == FileMode::Create ? std::make_unique<TFileStreamEx>(file, mode) : nullptr;
        Remove(file);
        return stream;
    } catch (const EOSError& error) {
        AddFile(file, SysErrorMessage(error.Code()));
        return nullptr;
    }
}

void TInaccessibleFilesList::AddFile(const Path& file, std::string errorMsg) {
    std::unique_lock lock(mutex_);
    const auto [place, added] = files_.try_emplace(file, TInaccessibleFile{file});
    TInaccessibleFile& entry = place->second;
    entry.errorMsg = errorMsg;
    const int hits = added ? entry.hitCount : ++entry.hitCount;
    if (hits != 0 && hits < kScansBetweenReminders)
        return;
    entry.hitCount = 0;
    lock.unlock();
    SysWatch().Warning(Format(Tr("Found file \"%s\" inaccessible (file skipped): %s"), file, errorMsg),
                       hits == 0 ? 0 : kDetail);
}

void TInaccessibleFilesList::Remove(const Path& file) {
    const std::lock_guard lock(mutex_);
    files_.erase(file);
}

std::vector<TInaccessibleFile> TInaccessibleFilesList::GetFiles() const {
    const std::lock_guard lock(mutex_);
    std::vector<TInaccessibleFile> files;
    for (const auto& [name, entry] : files_)
        files.push_back(entry);
    return files;
}

void TInaccessibleFilesList::RemoveVanished() {
    for (const TInaccessibleFile& entry : GetFiles()) {
        if (!FileExists(entry.fileName))
            Remove(entry.fileName);
    }
}

} // namespace qx5
