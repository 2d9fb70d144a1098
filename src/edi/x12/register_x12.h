#pragma once

namespace qx5 {

/// Adds the X12 model, and a message type for each code in "$DATA$\ascx12.dat".
void RegisterX12();

} // namespace qx5
