#pragma once

#include "common/oplog/gpid.h"

namespace qx5 {

/// The EDI processing holds back its entries for received files until those are unpacked. It provides this service.
class IHeldEdiEntries {
public:
    virtual ~IHeldEdiEntries() = default;
    /// The file could not be unpacked. Called on a worker of the filter engine.
    virtual void DeleteFromHold(TGPID fileId) = 0;
};

} // namespace qx5
