#pragma once

#include "platform/path.h"

namespace qx5::test {

/// The root of the checkout.
Path SourceDir();

/// The folder of this build: programs lie in bin/, shipped files in share/qx5/.
Path BuildDir();

} // namespace qx5::test
