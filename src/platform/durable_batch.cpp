#include "platform/durable_batch.h"

#include "platform/file_descriptor.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

#include <algorithm>
#include <fcntl.h>
#include <ranges>
#include <unistd.h>

namespace qx5 {
namespace {

thread_local DurableBatch* current = nullptr;

void SyncWritten(const Path& file) {
    const FileDescriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || fsync(fd.Get()) != 0)
        ThrowFileError(TrNoop("Cannot write to \"%s\""), file);
}

} // namespace

DurableBatch::~DurableBatch() {
    for (const Written& file : written_)
        unlink(file.hidden.c_str());
}

void DurableBatch::Add(DurableFile& file) {
    // The kernel writes it out while the next ones are made, so that the sync at the commit finds little left to do.
    file.StartWriteBack();
    const Path target = file.Target();
    written_.push_back({file.Release(), target});
}

void DurableBatch::DeleteAfterCommit(Path file) {
    doomed_.push_back(std::move(file));
}

const Path* DurableBatch::Waiting(const Path& target) const {
    // The last one for a name is the one that stays under it.
    const auto found = std::ranges::find(written_ | std::views::reverse, target, &Written::target);
    return found == written_.rend() ? nullptr : &found->hidden;
}

std::vector<std::string> DurableBatch::Commit() {
    // Each file by itself rather than the whole file system, which would wait for everybody else's data too.
    for (const Written& file : written_)
        SyncWritten(file.hidden);
    // In the order written, so that of two for one name the later stays. Named ones leave the list together, so that a
    // failure keeps only what still waits for its name.
    std::size_t named = 0;
    const ScopeExit dropNamed(
        [&] { written_.erase(written_.begin(), written_.begin() + static_cast<std::ptrdiff_t>(named)); });
    for (; named < written_.size(); ++named) {
        MoveFileReplacing(written_[named].hidden, written_[named].target, FolderSync::ByCaller);
        folders_.Add(written_[named].target.parent_path());
    }
    folders_.Sync();
    // What was written lasts now, so a file that does not go only stays behind as a spare copy: that is no failure of
    // the commit, which the caller may have made a job of already.
    std::vector<std::string> undeleted;
    const auto attempt = [&](const auto& step) {
        try {
            step();
        } catch (const std::exception& error) {
            undeleted.emplace_back(error.what());
        }
    };
    for (; !doomed_.empty(); doomed_.pop_back())
        attempt([&] {
            DeleteFile(doomed_.back());
            folders_.Add(doomed_.back().parent_path());
        });
    attempt([&] { folders_.Sync(); });
    return undeleted;
}

DurableBatch* DurableBatch::Current() {
    return current;
}

DurableBatch::Scope::Scope(DurableBatch& batch) : outer_(std::exchange(current, &batch)) {}

DurableBatch::Scope::~Scope() {
    current = outer_;
}

} // namespace qx5
