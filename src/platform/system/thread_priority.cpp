/*
 * Adds to the calling thread's own nice value, since Linux accepts a thread id for PRIO_PROCESS.
 */
#include "platform/system/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace qx5 {

void LowerThreadPriority(ThreadPriority priority) {
    const auto thread = static_cast<id_t>(gettid());
    setpriority(PRIO_PROCESS, thread, getpriority(PRIO_PROCESS, thread) + static_cast<int>(priority));
}

} // namespace qx5
