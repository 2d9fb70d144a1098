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
    std::set<Path> folders;
    while (!files_.empty()) {
        const auto& [written, target] = files_.front();
        std::filesystem::rename(written, target);
        folders.insert(target.parent_path());
        files_.erase(files_.begin());
    }
    for (const Path& folder : folders)
        SyncFolder(folder);
}

} // namespace qx5
