#include "packages/install_batch.h"

#include "platform/files.h"

#include <set>

namespace qx5 {
namespace {

thread_local InstallBatch* current = nullptr;

} // namespace

InstallBatch::InstallBatch() : outer_(current) {
    current = this;
}

InstallBatch::~InstallBatch() {
    current = outer_;
    for (const auto& [written, target] : files_)
        DeleteFile(written);
}

InstallBatch* InstallBatch::Current() {
    return current;
}

void InstallBatch::Add(Path written, Path target) {
    files_.emplace_back(std::move(written), std::move(target));
}

void InstallBatch::Apply() {
    if (files_.empty())
        return;
    // The data first, then the names: after a crash a target holds either its old or its new content.
    SyncFileSystem(files_.front().first.parent_path());
    // Renamed files leave the list from the front in one go, so that a failure drops only what was not yet renamed.
    std::set<Path> folders;
    std::size_t renamed = 0;
    try {
        for (; renamed < files_.size(); ++renamed) {
            const auto& [written, target] = files_[renamed];
            std::filesystem::rename(written, target);
            folders.insert(target.parent_path());
        }
    } catch (...) {
        files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(renamed));
        throw;
    }
    files_.clear();
    for (const Path& folder : folders)
        SyncFolder(folder);
}

} // namespace qx5
