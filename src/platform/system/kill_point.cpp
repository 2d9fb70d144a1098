/*
 * Kills the process at a chosen pass of a named point. The environment is read at the first call
 * and the result kept, so later changes to the variable have no effect.
 */
#include "platform/system/kill_point.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace qx5 {
namespace {

struct Armed {
    std::string name;
    long pass = 1;
};

/// What the environment asks for, read once.
const Armed* Wanted() {
    static const Armed* const wanted = []() -> const Armed* {
        const char* value = std::getenv("QX5_KILL_AT");
        if (!value || !*value)
            return nullptr;
        static Armed armed;
        const std::string text = value;
        // The last colon separates the count: "save:3" means the third pass of "save". A count
        // that is missing, below 1 or not a number gives 1.
        const std::size_t colon = text.rfind(':');
        armed.name = text.substr(0, colon);
        if (colon != std::string::npos)
            armed.pass = std::max(1L, std::strtol(text.c_str() + colon + 1, nullptr, 10));
        return &armed;
    }();
    return wanted;
}

} // namespace

void KillPoint(std::string_view name) {
    const Armed* wanted = Wanted();
    if (!wanted || wanted->name != name)
        return;
    // One counter is enough, since only passes of the wanted point get this far.
    static std::atomic<long> passes = 0;
    if (++passes == wanted->pass)
        ::kill(::getpid(), SIGKILL);
}

} // namespace qx5
