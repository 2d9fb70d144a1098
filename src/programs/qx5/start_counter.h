#pragma once

namespace qx5 {

// "$DATA$\start.info" counts the starts since the last one that was completed. It is only a hint for whoever
// repairs an installation, so neither function minds a file that cannot be read or written.

void CountStart();
void ResetStartCounter();

} // namespace qx5
