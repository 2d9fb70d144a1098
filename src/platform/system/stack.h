#pragma once

#include <cstddef>

namespace qx5 {

/// The bytes left on the calling thread's stack, for code whose depth of recursion comes from outside.
std::size_t FreeStackSpace();

} // namespace qx5
