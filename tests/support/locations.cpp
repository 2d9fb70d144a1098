/*
 * Hands out two folder paths that macros fix at compile time.
 */
#include "support/locations.h"

namespace qx5::test {

Path SourceDir() {
    return QX5_SOURCE_DIR;
}

Path BuildDir() {
    return QX5_BUILD_DIR;
}

} // namespace qx5::test
