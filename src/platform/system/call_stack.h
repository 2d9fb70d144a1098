#pragma once

#include <string>
#include <vector>

namespace qx5 {

/// The calling thread's stack, innermost call first. `addr2line` turns the addresses into source lines.
std::vector<std::string> CallStack();

} // namespace qx5
