#pragma once

#include "edi/model/data_place.h"
#include "platform/ansi_string.h"
#include "platform/stream.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// Cuts X12 text into segments, one at a time. A composite stays one value. The text is the caller's, in memory, or
/// read from a source in pieces, of which the parser holds the one with the current segment.
class TX12Parser {
public:
    /// A parser on the first segment; none when the text does not start with a usable ISA segment.
    static std::optional<TX12Parser> Open(AnsiView text);
    /// The same for a text that the source gives; the source must outlive the parser.
    static std::optional<TX12Parser> Open(Source& source);
    TX12Parser(TX12Parser&& other) noexcept;
    TX12Parser& operator=(TX12Parser&&) = delete;

    bool AtEnd() const { return atEnd_; }
    /// The current segment's tag; empty at the end.
    const AnsiString& Tag() const { return tag_; }
    /// They hold until the next segment.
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
    TX12Parser(AnsiView text, Source* source, char elementSeparator, char segmentSeparator);
    /// Finds `c` in the rest from `from` on, reading further pieces where needed.
    std::size_t Find(char c, std::size_t from);
    /// Adds the next piece of the source behind the rest; false at its end.
    bool ReadMore();

    Source* source_;
    Bytes buffer_;               ///< what has been read from the source and not yet passed
    AnsiView text_;              ///< the text in memory, or the buffer
    std::int64_t textStart_ = 0; ///< where `text_` stands in the whole text
    AnsiView rest_;
    std::int64_t offset_ = 0;
    std::int64_t segment_ = 0;
    mutable RowCounter rows_;
    mutable std::int64_t rowsAt_ = 0; ///< how far the rows have been counted
    char elementSeparator_;
    char segmentSeparator_;
    bool atEnd_ = false;
    AnsiString tag_;
    std::vector<AnsiView> values_;
};

} // namespace qx5
