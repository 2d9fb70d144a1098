#include "platform/claim_table.h"

#include "platform/services.h"

namespace qx5 {
namespace {

Path KeyOf(const Path& file) {
    std::error_code error;
    const Path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
    return error ? file.lexically_normal() : canonical;
}

} // namespace

void ClaimTable::Release::operator()(ClaimTable* table) const {
    const std::lock_guard lock(table->mutex_);
    table->files_.erase(file);
    table->released_.notify_all();
}

FileClaim ClaimTable::TryClaim(const Path& file) {
    return WaitForClaim(file, {});
}

FileClaim ClaimTable::WaitForClaim(const Path& file, std::chrono::milliseconds timeout, std::stop_token stop) {
    const Path key = KeyOf(file);
    std::unique_lock lock(mutex_);
    const auto isFree = [&] { return !files_.contains(key); };
    if (!(timeout.count() < 0 ? released_.wait(lock, stop, isFree) : released_.wait_for(lock, stop, timeout, isFree)))
        return {};
    files_.insert(key);
    return {this, Release{key}};
}

bool ClaimTable::IsClaimed(const Path& file) const {
    const Path key = KeyOf(file);
    const std::lock_guard lock(mutex_);
    return files_.contains(key);
}

ClaimTable& Claims() {
    return Service<ClaimTable>();
}

} // namespace qx5
