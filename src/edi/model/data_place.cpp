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
    Pass(std::string_view(text + counted_, end - counted_));
    counted_ = end;
}

void RowCounter::Pass(std::string_view piece) {
    for (const char c : piece) {
        if (c == '\r' || (c == '\n' && !afterCr_)) {
            ++row_;
            col_ = 1;
        } else if (c != '\n') {
            ++col_;
        }
        afterCr_ = c == '\r';
    }
}

} // namespace qx5
