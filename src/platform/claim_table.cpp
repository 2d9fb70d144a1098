#include "platform/claim_table.h"

#include "platform/services.h"

#include <cerrno>
#include <sys/stat.h>

namespace qx5 {
namespace {

Path CanonicalPath(const Path& file) {
    std::error_code error;
    const Path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
    return error ? file.lexically_normal() : canonical;
}

} // namespace

/// None for a name such as "..", and for a folder that cannot be looked at.
std::optional<ClaimTable::Key> ClaimTable::FolderKey(const Path& folder, Path name) {
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    struct stat seen {};
    if (stat(folder.empty() ? "." : folder.c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode))
        return std::nullopt;
    return Key{seen.st_dev, seen.st_ino, std::move(name)};
}

/// None for a name such as "..", for a link and for a file whose folder cannot be looked at.
std::optional<ClaimTable::Key> ClaimTable::EntryKey(const Path& file) {
    struct stat seen {};
    if (lstat(file.c_str(), &seen) == 0 ? S_ISLNK(seen.st_mode) : errno != ENOENT)
        return std::nullopt;
    return FolderKey(file.parent_path(), file.filename());
}

// Two looks at the disk in the common case, where a canonical path takes one for each of its parts: a session
// asks for several claims for every file that it moves.
ClaimTable::Key ClaimTable::KeyOf(const Path& file) {
    if (auto key = EntryKey(file))
        return *std::move(key);
    // A link is claimed as what it names; a file in a missing folder by its path, canonical as far as it exists.
    Path canonical = CanonicalPath(file);
    if (auto key = EntryKey(canonical))
        return *std::move(key);
    return {.name = std::move(canonical)};
}

void ClaimTable::Release::operator()(ClaimTable* table) const {
    const std::lock_guard lock(table->mutex_);
    table->files_.erase(key);
    table->released_.notify_all();
}

FileClaim ClaimTable::TryClaim(const Path& file) {
    return TryInsert(KeyOf(file));
}

FileClaim ClaimTable::TryClaimName(const Path& folder, const Path& name) {
    if (auto key = FolderKey(folder, name))
        return TryInsert(*std::move(key));
    return TryClaim(folder / name);
}

FileClaim ClaimTable::TryInsert(Key key) {
    // Refused at once: a wait of no time would sleep for the timer's slack, some tens of microseconds, whenever the
    // file is claimed.
    const std::lock_guard lock(mutex_);
    if (!files_.insert(key).second)
        return {};
    return {this, Release{std::move(key)}};
}

FileClaim ClaimTable::WaitForClaim(const Path& file, std::chrono::milliseconds timeout, std::stop_token stop) {
    Key key = KeyOf(file);
    std::unique_lock lock(mutex_);
    const auto isFree = [&] { return !files_.contains(key); };
    if (!(timeout.count() < 0 ? released_.wait(lock, stop, isFree) : released_.wait_for(lock, stop, timeout, isFree)))
        return {};
    files_.insert(key);
    return {this, Release{std::move(key)}};
}

bool ClaimTable::IsClaimed(const Path& file) const {
    const Key key = KeyOf(file);
    const std::lock_guard lock(mutex_);
    return files_.contains(key);
}

ClaimTable& Claims() {
    return Service<ClaimTable>();
}

} // namespace qx5
