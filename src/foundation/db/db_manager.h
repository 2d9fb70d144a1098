#pragma once

#include "foundation/db/db_head_master.h"
#include "platform/services.h"

#include <map>
#include <memory>
#include <mutex>

namespace qx5 {

/// Keeps one `DBHeadMaster` for each table. Any thread may call it.
class TDBManager {
public:
    /// Opens the table, whatever the case of its file name, unless it is open. Letting go of the result releases it.
    std::shared_ptr<DBHeadMaster> GetHeadMaster(const Path& table);

    /// Closes the tables that nobody uses, and writes their index caches.
    void DoCleanup();

private:
    std::mutex mutex_;
    std::map<Path, std::shared_ptr<DBHeadMaster>> masters_;
};

TDBManager& DBMan();

/// Gives the services the table manager; the dBase engine stands above the rest of the foundation, which
/// `RegisterFoundation` serves.
void RegisterDataBase(Services& services);

} // namespace qx5
