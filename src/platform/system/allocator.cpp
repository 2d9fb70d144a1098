#include "platform/system/allocator.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <thread>

namespace qx5 {

void BoundAllocatorArenas() {
    // An operator who set the C library's own bound (MALLOC_ARENA_MAX) for the service has chosen: it stays.
    if (std::getenv("MALLOC_ARENA_MAX"))
        return;
    // Threads that share an arena take turns at its lock for every allocation. The service's own threads hold an
    // arena each from their start, so that with one a core the connection threads of ten EDI pages at once shared
    // what was left, and each page took three times as long as one alone. What a burst leaves in the arenas goes
    // back once the web server rests (`ReleaseFreedMemory`).
    constexpr int kFewest = 64;
    const int arenas = std::max(kFewest, 4 * static_cast<int>(std::thread::hardware_concurrency()));
    mallopt(M_ARENA_MAX, arenas);
}

void ReleaseFreedMemory() {
    malloc_trim(0);
}

} // namespace qx5
