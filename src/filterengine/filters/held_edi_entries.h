#pragma once

#include "common/oplog/gpid.h"

namespace qx5 {

/// The EDI processing holds back its entries for received files until those are unpacked. It provides this service.
class IHeldEdiEntries {
public:
    virtual ~IHeldEdiEntries() = default;
    /// The file could not be unpacked. Called on a worker of the filter engine.
    virtual void DeleteFromHold(TGPID fileId) = 0;
    /// The received files of the job are unpacked: its held entries may go on. Called on the main thread.
    virtual void PushFromHold(TGPID jobId) = 0;
};

} // namespace qx5
