#pragma once

#include "common/oplog/gpid.h"

namespace qx5 {

/// Issues process ids, none twice, not even across a start. The settings keep the count (`GPIDCounter`).
class IGPIDSource {
public:
    virtual ~IGPIDSource() = default;
    /// Throws when no id can be issued.
    virtual TGPID Next() = 0;
};

/// A new process id that no operation carries yet. `SysWatch().GetNewGPID` also sets and announces it.
TGPID IssueGPID();

} // namespace qx5
