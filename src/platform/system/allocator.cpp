#include "platform/system/allocator.h"

#include <malloc.h>

namespace qx5 {

void BoundAllocatorArenas() {
    // Four arenas keep the threads of a busy gateway from waiting for each other, and bound what bursts leave.
    constexpr int kArenas = 4;
    mallopt(M_ARENA_MAX, kArenas);
}

} // namespace qx5
