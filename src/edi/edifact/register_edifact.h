#pragma once

namespace qx5 {

/// Registers the EDIFACT model, and a message type for each entry of "$DATA$\edifact.dat".
void RegisterEdifact();

} // namespace qx5
