#pragma once

namespace qx5 {

/// The values are what is added to a thread's nice value.
enum class ThreadPriority { Lower = 5, Lowest = 10 };

/// Lets the calling thread give way to others, for the rest of its life: raising a priority again needs root.
void LowerThreadPriority(ThreadPriority priority);

} // namespace qx5
