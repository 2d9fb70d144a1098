#include "edi/model/data_place.h"

#include "platform/format.h"

#include <algorithm>

namespace qx5 {

std::string SegmentPlace(std::int64_t row, std::int64_t col, std::int64_t segment) {
    return Format(TrEdi(" (row %d, col %d, segment %d)"), row, col, segment);
}

std::string RecordPlace(std::int64_t row, std::int64_t col, std::int64_t record) {
    return Format(TrEdi(" (row %d, col %d, record %d)"), row, col, record);
}

void RowCounter::MoveTo(const char* text, std::size_t size, std::size_t offset) {
    const std::size_t end = std::min(offset, size);
    if (end < counted_)
        *this = {};
    for (; counted_ < end; ++counted_) {
        const char c = text[counted_];
        if (c == '\n' || (c == '\r' && (counted_ + 1 >= size || text[counted_ + 1] != '\n'))) {
            ++row_;
            col_ = 1;
        } else if (c != '\r') {
            ++col_;
        }
    }
}

} // namespace qx5
