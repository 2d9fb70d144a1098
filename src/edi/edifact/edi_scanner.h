#pragma once

#include "platform/ansi_string.h"
#include "platform/stream.h"

#include <optional>

namespace qx5 {

/// The service characters of an interchange (ISO 9735-1, 5.1).
struct EdiDividers {
    char component = ':';
    char element = '+';
    char decimalMark = '.';
    std::optional<char> release = '?';
    std::optional<char> repetition;
    char terminator = '\'';

    /// The defaults of a frame: only "S4" has a repetition separator.
    static EdiDividers OfFrame(std::string_view frameVer);

    /// Whether the character ends a value.
    bool EndsValue(char c) const { return c == element || c == component || c == terminator || c == repetition; }
};

/// Reads EDIFACT data character by character, ahead of its stream's position, and knows where in the text it is.
class EdiScanner {
public:
    explicit EdiScanner(Stream& stream, EdiDividers defaults = {})
        : stream_(stream), bufferStart_(stream.Position()), dividers_(defaults) {}

    EdiDividers& Dividers() { return dividers_; }
    /// The offset of the next character in the stream.
    std::int64_t Position() const { return bufferStart_ + static_cast<std::int64_t>(next_); }
    /// " (row 3, col 14, segment 5)"
    std::string ParsePosToString() const;
    std::int64_t Row() const { return row_; }
    std::int64_t Col() const { return col_; }
    /// The number of the segment being read, from 1; a service string advice is none.
    std::int64_t SegmentNumber() const { return segments_ + 1; }
    /// Whether the last value ended at the end of the data rather than at a divider.
    bool EndedAtEnd() const { return endedAtEnd_; }

    /// The next `count` characters, or fewer at the end. The view holds until the next call.
    AnsiView Peek(std::size_t count) {
        if (buffer_.size() - next_ < count)
            Fill(count);
        return AsAnsi(buffer_).substr(next_, count);
    }
    bool AtEnd() { return Peek(1).empty(); }
    bool StartsWith(AnsiView text) { return Peek(text.size()) == text; }

    /// Throws `EStreamError`, which says where, at the end of the data.
    char Take() {
        if (AtEnd())
            FailAtEnd();
        const char c = buffer_[next_++];
        ++col_;
        if (c == '\r' || c == '\n')
            CountLineBreak(c);
        return c;
    }
    /// At the start of the data: moves past a byte order mark and gives it. Otherwise nothing.
    AnsiString TakeByteOrderMark();
    /// Skips blanks, and a byte order mark at the start of the data.
    void SkipBlanks();
    /// Skips what may stand between segments, and a byte order mark at the start of the data.
    void SkipLFAndSpace();

    /// At a service string advice: takes its dividers, moves past it and gives its text. Otherwise nothing.
    AnsiString TakeAdvice();
    /// Reads a value into `value`, without its release characters, and gives the divider that ends it. The end of
    /// the data ends the last segment: it gives the segment terminator when something was read before it.
    char TakeValue(AnsiString& value);
    /// Moves past the next segment terminator that is not released.
    void SkipSegment();
    /// The same, giving what stood before that terminator, as it stands.
    AnsiString TakeSegmentRest();

private:
    void Fill(std::size_t count);
    void CountLineBreak(char c);
    void EndSegment();
    [[noreturn]] void FailAtEnd() const;

    Stream& stream_;
    Bytes buffer_;
    std::int64_t bufferStart_;
    std::size_t next_ = 0;
    std::int64_t row_ = 1;
    std::int64_t col_ = 1;
    std::int64_t segments_ = 0; ///< ended so far
    bool endedAtEnd_ = false;
    bool inSegment_ = false;
    EdiDividers dividers_;
};

} // namespace qx5
