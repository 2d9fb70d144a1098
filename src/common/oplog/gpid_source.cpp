#include "common/oplog/gpid_source.h"

#include "platform/services.h"

namespace qx5 {

TGPID IssueGPID() {
    return Service<IGPIDSource>().Next();
}

} // namespace qx5
