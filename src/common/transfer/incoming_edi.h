#pragma once

#include "common/oplog/gpid.h"
#include "platform/path.h"

#include <string_view>

namespace qx5 {

/// Where the transports hand a received file of a partner whose EDI processing is on. The EDI processing queue
/// registers itself as this service; without it the file just stays in the incoming folder.
class IIncomingEdi {
public:
    virtual ~IIncomingEdi() = default;
    virtual void PutIncoming(const Path& file, std::string_view keyCode, TGPID fileId, TGPID jobId) = 0;
    /// For a file that its transfer has still to unpack: it waits until `IHeldEdiEntries::PushFromHold` of its job.
    virtual void PutIncomingOnHold(const Path& file, std::string_view keyCode, TGPID fileId, TGPID jobId) = 0;
};

} // namespace qx5
