#include "platform/system/allocator.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <thread>
#include <vector>

namespace qx5 {
namespace {

/// What the allocator's arenas hold from the system, in bytes.
std::size_t ArenaBytes() {
    return mallinfo2().arena;
}

/// Whether a sanitizer's allocator stands in for the C library's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizersAllocator = true;
#else
constexpr bool kSanitizersAllocator = false;
#endif

TEST(Allocator, AThreadAtRestGivesBackWhatItsSmallBlocksLeftInItsArena) {
    if (kSanitizersAllocator)
        GTEST_SKIP() << "the sanitizer has an allocator of its own";
    constexpr std::size_t kBlocks = 60000; // of 100 bytes: about 7 MB, freed into the arena's small-block lists
    constexpr std::size_t kGivenBack = 4 << 20;
    std::size_t held = 0;
    std::size_t rested = 0;
    std::thread([&] {
        std::vector<void*> blocks(kBlocks);
        for (void*& block : blocks) {
            block = std::malloc(100);
            static_cast<volatile char*>(block)[0] = 1;
        }
        for (void* block : blocks)
            std::free(block);
        held = ArenaBytes();
        ReleaseThreadArena();
        rested = ArenaBytes();
    }).join();
    EXPECT_GE(held, rested + kGivenBack) << "held " << held << " bytes, at rest " << rested;
}

} // namespace
} // namespace qx5
