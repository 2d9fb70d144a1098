#pragma once

#include <string_view>

namespace qx5 {

/// A named moment at which a test stops the program as a crash would, with nothing flushed and nothing cleaned up.
/// When the environment variable `QX5_KILL_AT` is "NAME" or "NAME:N", the program kills itself with SIGKILL at the
/// first or the N-th time it passes the point of that name; otherwise a point costs one test of a flag.
void KillPoint(std::string_view name);

} // namespace qx5
