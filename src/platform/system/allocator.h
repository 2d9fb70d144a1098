#pragma once

namespace qx5 {

/// Bounds the arenas of the C library's allocator to one a core. By default each new thread may get one of its own, up
/// to eight per core, and memory freed in an arena stays with it: a burst of connection threads would leave the
/// process that much larger for good. Called first in `main`, before any thread starts.
void BoundAllocatorArenas();

} // namespace qx5
