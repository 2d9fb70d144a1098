#pragma once

#include "common/oplog/gpid.h"
#include "platform/path.h"

#include <functional>
#include <string>

namespace qx5 {

/// Where received files of partners with EDI processing go: the EDI processing queue, which the program wires in.
/// Until it does, nobody is there and the files only lie in the incoming folder.
using IncomingEdiHandler =
    std::function<void(const Path& file, const std::string& keyCode, TGPID fileId, TGPID jobHandle)>;

void SetAS2IncomingEdiHandler(IncomingEdiHandler handler);
/// False when nobody takes the file.
bool HandAS2FileToEdi(const Path& file, const std::string& keyCode, TGPID fileId, TGPID jobHandle);

} // namespace qx5
