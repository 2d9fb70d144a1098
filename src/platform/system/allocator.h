#pragma once

namespace qx5 {

/// Bounds the arenas of the C library's allocator to four a core, and 64 at least, and what each keeps of freed memory
/// at its top to a megabyte. By default each new thread may get one of its own, up to eight per core, and memory freed
/// in an arena stays with it until `ReleaseFreedMemory`. A bound that the environment sets (MALLOC_ARENA_MAX,
/// GLIBC_TUNABLES) is left as it is. Called first in `main`, before any thread starts.
void BoundAllocatorArenas();

/// Gives the system back the pages that freed memory leaves inside the allocator's arenas. The allocator keeps them for
/// later allocations, and returns on its own only what lies at the top of an arena: after a burst of work, an idle
/// service would go on holding most of what the burst used. Costs a walk over the free memory; for a moment of rest.
void ReleaseFreedMemory();

/// Gives the system back what the calling thread's own arena holds free at its top. The allocator shrinks a thread's
/// arena only when a large block is freed in it, and `ReleaseFreedMemory` does not reach that top: a thread whose
/// last frees were small blocks, as when a page's XML trees go, keeps the pages that held them. For a thread at rest.
void ReleaseThreadArena();

} // namespace qx5
