#pragma once

#include "platform/date_time.h"
#include "platform/services.h"

namespace qx5 {

struct FilterEngineOptions {
    Milliseconds scanInterval = std::chrono::seconds(10); ///< of the folder poller; only tests change it
};

/// Adds the per-file flags, the filter factory with this folder's filters, the engine and the folder poller.
/// Engine and poller run while the start-up modules "FilterEngine" and "FilePoller" do.
void RegisterFilterEngine(Services& services, const FilterEngineOptions& options = {});

} // namespace qx5
