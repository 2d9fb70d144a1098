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
    // As many arenas as cores: threads that run at the same time seldom share one, while a burst of connection
    // threads leaves no more behind than that. Fewer made the threads of 200 web pages at once queue at the arenas'
    // locks, and each page cost twice the processor time it costs alone.
    constexpr int kFewest = 4;
    const int arenas = std::max(kFewest, static_cast<int>(std::thread::hardware_concurrency()));
    mallopt(M_ARENA_MAX, arenas);
}

void ReleaseFreedMemory() {
    malloc_trim(0);
}

} // namespace qx5
