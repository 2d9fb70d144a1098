/*
 * Measures the distance from the current frame down to the stack's lowest address, which each
 * thread looks up once and keeps.
 */
#include "platform/system/stack.h"

#include "platform/error.h"

#include <cstdint>
#include <pthread.h>

namespace qx5 {
namespace {

std::uintptr_t LowestStackAddress() {
    pthread_attr_t attributes;
    // The call returns its error code and does not set errno.
    if (const int code = pthread_getattr_np(pthread_self(), &attributes))
        throw EOSError("Reading the stack size", code);
    void* lowest = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    return reinterpret_cast<std::uintptr_t>(lowest);
}

} // namespace

std::size_t FreeStackSpace() {
    thread_local const std::uintptr_t lowest = LowestStackAddress();
    // The stack grows downwards, so the difference shrinks as calls nest.
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - lowest;
}

} // namespace qx5
