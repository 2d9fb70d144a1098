#pragma once

namespace qx5 {

/// Adds the flat-file model, and a message type for each name in "$DATA$\ff.dat".
void RegisterFlatFile();

} // namespace qx5
