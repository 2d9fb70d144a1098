#pragma once

#include <cstdint>
#include <string>

namespace qx5 {

/// Where something stands in received data, in the one form that every finding uses: " (row 3, col 14, segment 5)".
/// Rows and columns count from 1 in the file as received; a CR LF pair, a lone CR and a lone LF each end a row.
std::string SegmentPlace(std::int64_t row, std::int64_t col, std::int64_t segment);
/// The same for fixed records: " (row 3, col 1, record 3)".
std::string RecordPlace(std::int64_t row, std::int64_t col, std::int64_t record);

/// Counts rows and columns through a text. Places are mostly asked for in the order of the text, so counting goes
/// on from the last one.
class RowCounter {
public:
    void MoveTo(const char* text, std::size_t size, std::size_t offset);
    std::int64_t Row() const { return row_; }
    std::int64_t Col() const { return col_; }

private:
    std::size_t counted_ = 0;
    std::int64_t row_ = 1;
    std::int64_t col_ = 1;
};

} // namespace qx5
