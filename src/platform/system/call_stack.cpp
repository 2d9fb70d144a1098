/*
 * Takes up to 32 frames of the calling thread and returns their descriptions without the first,
 * which is CallStack itself, or nothing when that fails.
 */
#include "platform/system/call_stack.h"

#include <array>
#include <cstdlib>
#include <execinfo.h>
#include <memory>

namespace qx5 {

std::vector<std::string> CallStack() {
    std::array<void*, 32> frames{};
    const int count = backtrace(frames.data(), frames.size());
    const std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames.data(), count), std::free);
    if (!names || count < 1)
        return {};
    return {names.get() + 1, names.get() + count};
}

} // namespace qx5
