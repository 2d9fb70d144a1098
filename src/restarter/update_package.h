#pragma once

#include "common/product/version.h"
#include "platform/path.h"

namespace qx5 {

/// The version of the main program that a package file brings; 0.0.0 when it brings none or cannot be read.
TPackageVersion GetPackageVersion(const Path& file);

/// Whether the data updater must run after installing `file`: it brings a main program newer than the installed one,
/// or any version while none is installed.
bool NeedsDataUpdate(const Path& file);

} // namespace qx5
