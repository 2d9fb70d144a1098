/*
 * Keeps the touched parts of a file as merged ranges, so that arrival order doesn't matter and a
 * whole file ends up as one entry.
 */
#include "sftp/byte_ranges.h"

#include <algorithm>
#include <limits>

namespace qx5 {

void ByteRanges::Add(std::uint64_t offset, std::uint64_t count) {
    if (count == 0)
        return;
    std::uint64_t start = offset;
    std::uint64_t end = count > std::numeric_limits<std::uint64_t>::max() - offset
                            ? std::numeric_limits<std::uint64_t>::max()
                            : offset + count;
    auto it = ranges_.upper_bound(start);
    // The predecessor counts even if it only touches: 0..10 plus 5 bytes at 10 gives 0..15, which
    // keeps the ranges from touching.
    if (it != ranges_.begin() && std::prev(it)->second >= start)
        --it;
    while (it != ranges_.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(start, end);
}

bool ByteRanges::CoversExactly(std::uint64_t size) const {
    if (size == 0)
        return ranges_.empty();
    return ranges_.size() == 1 && ranges_.begin()->first == 0 && ranges_.begin()->second == size;
}

} // namespace qx5
