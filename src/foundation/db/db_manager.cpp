/*
 * Shares one table master among all users of a file, keyed by its resolved path. The map holds a
 * reference of its own, so a table stays open until `DoCleanup`.
 */
#include "foundation/db/db_manager.h"

#include "platform/file_names.h"
#include "platform/services.h"

namespace qx5 {

std::shared_ptr<DBHeadMaster> TDBManager::GetHeadMaster(const Path& table) {
    // Different spellings of one path must give the same key, or the table would get two masters.
    const Path file = ResolveCaseBlind(std::filesystem::absolute(table).lexically_normal());
    const std::lock_guard lock(mutex_);
    auto entry = masters_.find(file);
    if (entry == masters_.end())
        entry = masters_.emplace(file, std::make_shared<DBHeadMaster>(file)).first;
    return entry->second;
}

void TDBManager::DoCleanup() {
    const std::lock_guard lock(mutex_);
    // A count of 1 means only the map holds it; the mutex keeps `GetHeadMaster` from handing out
    // another meanwhile.
    std::erase_if(masters_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

TDBManager& DBMan() {
    return Service<TDBManager>();
}

void RegisterDataBase(Services& services) {
    services.Add<TDBManager>();
}

} // namespace qx5
