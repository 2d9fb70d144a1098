#pragma once

namespace qx5 {

/// What a node of the archive branch stands for: an archive, a year of it or a month of that year.
struct TArchiveNodeData {
    int FDBIndex = 0; ///< 0 the current archive, n the rotated archive n
    int FYear = 0;    ///< 0 on archive nodes and on a year that is no number
    int FMonth = 0;   ///< 0 on archive and year nodes and on a month that is no number

    /// Whether the node is a month, whose messages a list can show.
    bool IsMonth() const { return FYear != 0 && FMonth != 0; }
    bool operator==(const TArchiveNodeData&) const = default;
};

} // namespace qx5
