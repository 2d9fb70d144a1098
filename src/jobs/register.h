#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds the sent folders, the queue of owed receipts with its filter, and the job list, which starts with the first
/// change of options. After `RegisterFilterEngine` and `RegisterPartners`.
void RegisterJobs(Services& services);

} // namespace qx5
