#pragma once

#include "common/events/event_data.h"
#include "common/oplog/gpid.h"
#include "platform/path.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qx5 {

/// What the operator learns of a file refused because the disk has no room for it. The partner hears "file size is
/// too big" (RFC 5024, 5.3.4), which is the code for it but misleads anyone who reads it here: the line names the
/// folder and the space. It goes to the operation log as well as the session's report, since the transfer protocol
/// lies on the disk that is full; from there a service's errors also reach its journal. There it names the partner
/// and the job, as the session's lines do.
struct NoRoomReport {
    std::string_view file;
    const Path& folder;
    std::string_view keyCode; ///< of the partner that the file comes from
    TGPID jobId = 0;
    std::optional<std::uintmax_t> free;   ///< what the folder's disk has left, when known
    std::optional<std::uintmax_t> needed; ///< what the offer announced, when it is the offer that does not fit
};

void ReportNoRoom(ConnectionId connection, const NoRoomReport& report);

} // namespace qx5
