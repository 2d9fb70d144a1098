#include "platform/system/allocator.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <string_view>
#include <thread>

namespace qx5 {

namespace {

/// Whether the operator set one of the C library's own allocator settings for the service.
bool SetByOperator(const char* variable, std::string_view tunable) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return std::getenv(variable) || (tunables && std::string_view(tunables).find(tunable) != std::string_view::npos);
}

} // namespace

void BoundAllocatorArenas() {
    // An operator who set the C library's own bounds for the service has chosen: they stay.
    if (!SetByOperator("MALLOC_ARENA_MAX", "glibc.malloc.arena_max")) {
        // Threads that share an arena take turns at its lock for every allocation. The service's own threads hold
        // an arena each from their start, so that with one a core the connection threads of ten EDI pages at once
        // shared what was left, and each page took three times as long as one alone. What a burst leaves in the
        // arenas goes back once the web server rests (`ReleaseFreedMemory`).
        constexpr int kFewest = 64;
        mallopt(M_ARENA_MAX, std::max(kFewest, 4 * static_cast<int>(std::thread::hardware_concurrency())));
    }
    // Left to itself, the allocator raises both thresholds to twice the largest block it has mapped and freed, and
    // an arena then keeps that much free memory at its top for good, which no trim reaches: ten EDI pages of 1.7 MB
    // each left 38 MB so. Fixed, blocks from half a megabyte on are mapped and unmapped on their own, and an arena
    // keeps no more than a megabyte at its top.
    if (!SetByOperator("MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold"))
        mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    if (!SetByOperator("MALLOC_TRIM_THRESHOLD_", "glibc.malloc.trim_threshold"))
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

void ReleaseFreedMemory() {
    malloc_trim(0);
}

void ReleaseThreadArena() {
    // A block this size comes from the thread's own arena, below the mapping threshold; freed, it is large enough
    // for the allocator to merge the arena's small free blocks into its top and to shrink the top to the trim
    // threshold. The write keeps the compiler from leaving out the pair.
    constexpr std::size_t kLargeFree = 128 * 1024;
    auto* block = static_cast<volatile char*>(std::malloc(kLargeFree));
    if (!block)
        return;
    block[0] = 0;
    std::free(const_cast<char*>(block));
}

} // namespace qx5
