#pragma once

namespace qx5 {

/// Adds the XML model, and a message type for each name in "$DATA$\xml.dat".
void RegisterXml();

} // namespace qx5
