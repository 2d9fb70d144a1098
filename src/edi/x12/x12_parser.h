#pragma once

#include "platform/ansi_string.h"

#include <optional>
#include <vector>

namespace qx5 {

/// Cuts X12 text, which the caller keeps, into segments, one at a time. A composite stays one value.
class TX12Parser {
public:
    /// A parser on the first segment; none when the text does not start with a usable ISA segment.
    static std::optional<TX12Parser> Open(AnsiView text);

    bool AtEnd() const { return atEnd_; }
    /// At the end, the tag of a last segment that lacks its terminator, if there is one.
    const AnsiString& Tag() const { return tag_; }
    const std::vector<AnsiView>& Values() const { return values_; }
    void GetNextSegment();

private:
    TX12Parser(AnsiView text, char elementSeparator, char segmentSeparator);

    AnsiView rest_;
    char elementSeparator_;
    char segmentSeparator_;
    bool atEnd_ = false;
    AnsiString tag_;
    std::vector<AnsiView> values_;
};

} // namespace qx5
