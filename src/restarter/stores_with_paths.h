#pragma once

#include "jobs/root_move/data_root_move.h"

#include <vector>

namespace qx5 {

/// The stores beside the job list's whose stored paths follow the data into another root. The restore and the main
/// program's start move the same, so that what one could not move the other tries again.
std::vector<PathStore> StoresWithPaths();

} // namespace qx5
