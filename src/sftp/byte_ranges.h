#pragma once

#include <cstdint>
#include <map>

namespace qx5 {

/// The parts of a file that were read or written, merged as they come, in any order.
class ByteRanges {
public:
    void Add(std::uint64_t offset, std::uint64_t count);
    /// Whether the ranges make one piece from 0 to `size`, and nothing beyond.
    bool CoversExactly(std::uint64_t size) const;
    /// The end of the last range.
    std::uint64_t End() const { return ranges_.empty() ? 0 : ranges_.rbegin()->second; }

private:
    std::map<std::uint64_t, std::uint64_t> ranges_; ///< start to end, disjoint and not touching
};

} // namespace qx5
