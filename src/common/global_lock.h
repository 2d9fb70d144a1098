#pragma once

#include "platform/services.h"

#include <mutex>

namespace qx5 {

/// The lock around the file and partner counters and other small things that the whole program shares: the running
/// file number (and its copy in a backup), the counters of sent and received file names, the automatic increments of
/// conversions and the rows of the master data tables. It is plain: whoever takes it reads and writes what it guards
/// and lets it go, and never waits for an operator or another thread while holding it.
///
/// Lock order, outermost first:
///  1. whatever a caller holds (a session's, a conversion's, the backup's own);
///  2. this lock;
///  3. what the guarded things are kept in: the settings, the folders, the master data tables.
/// Nothing below takes it again.
class GlobalResourcesLock : public std::mutex {};

inline GlobalResourcesLock& SafeGlobalResources() {
    return Service<GlobalResourcesLock>();
}

} // namespace qx5
