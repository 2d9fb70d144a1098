#pragma once

namespace qx5 {

/// Asks, when another program or another of our servers holds the port, whether to save all the same; true when the
/// port is free or the operator says Yes.
bool ConfirmPortForServer(int port);

} // namespace qx5
