#pragma once

#include "edi/model/data_place.h"
#include "platform/ansi_string.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// Cuts X12 text, which the caller keeps, into segments, one at a time. A composite stays one value.
class TX12Parser {
public:
    /// A parser on the first segment; none when the text does not start with a usable ISA segment.
    static std::optional<TX12Parser> Open(AnsiView text);

    bool AtEnd() const { return atEnd_; }
    /// The current segment's tag; empty at the end.
    const AnsiString& Tag() const { return tag_; }
    const std::vector<AnsiView>& Values() const { return values_; }
    /// Moves to the next segment. The end of the data ends a last segment that lacks its terminator, with a warning.
    void GetNextSegment();
    /// Where the current segment begins in the text, and its number from 1.
    std::int64_t Offset() const { return offset_; }
    std::int64_t SegmentNumber() const { return segment_; }
    /// " (row r, col c, segment s)" of the current segment: in the received file while a message is read at its
    /// arrival, in the text otherwise.
    std::string Place() const;

private:
    TX12Parser(AnsiView text, char elementSeparator, char segmentSeparator);

    AnsiView text_;
    AnsiView rest_;
    std::int64_t offset_ = 0;
    std::int64_t segment_ = 0;
    mutable RowCounter rows_;
    char elementSeparator_;
    char segmentSeparator_;
    bool atEnd_ = false;
    AnsiString tag_;
    std::vector<AnsiView> values_;
};

} // namespace qx5
