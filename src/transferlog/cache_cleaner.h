#pragma once

#include "common/oplog/gpid.h"
#include "platform/date_time.h"
#include "platform/path.h"

#include <functional>

namespace qx5 {

using JobDropped = std::function<void(const std::string& keyCode, TGPID jobId)>;

/// Rewrites the screens' copy of the protocol, which nobody may be writing. What stays are the jobs that ended, or
/// were last heard of, after `limit`, each in one piece, and the last 200 EDI messages. Failures are logged.
void CleanProtocolFile(const Path& file, DateTime limit, const JobDropped& onDropped);

} // namespace qx5
