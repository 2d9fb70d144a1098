#pragma once

namespace qx5 {

/// Adds the VDA syntax to `MsgClassList()`.
void RegisterVda();

} // namespace qx5
