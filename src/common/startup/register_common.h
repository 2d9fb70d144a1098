#pragma once

#include "platform/path.h"
#include "platform/services.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// What a program tells the core services.
struct CommonOptions {
    std::string programName = "qx5"; ///< names the debug log
    std::optional<Path> basePath;    ///< `-basepath DIR`
    bool debug = false;              ///< `-DEBUG`: the debug log is on, whatever the setting says
};

/// Takes `-basepath DIR` and `-DEBUG`, in any letter case, out of a program's arguments.
/// Throws when the folder is missing.
CommonOptions TakeCommonOptions(std::vector<std::string>& arguments);

/// Adds the core services, and those of the lower floors. It writes nothing to disk unless the debug log is on.
/// The calling thread becomes the main thread.
void RegisterCommon(Services& services, const CommonOptions& options);

} // namespace qx5
