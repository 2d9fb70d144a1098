#pragma once

#include "platform/services.h"

#include <mutex>

namespace qx5 {

/// The lock around the file and partner counters and other small things that the whole program shares.
class GlobalResourcesLock : public std::recursive_mutex {};

inline GlobalResourcesLock& SafeGlobalResources() {
    return Service<GlobalResourcesLock>();
}

} // namespace qx5
