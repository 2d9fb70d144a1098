#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The markup of printed text. These stand alone on their line, blanks aside:
//   $$NEWPAGE$$   $$LINE_n$$   $$PAGEFRAME_n$$   $$FRAME_n[w,w]$$   $$ENDFRAME$$   $$BARCODE_n[text]$$
// with n a pen width, or a bar code's height in lines, and w the percent of all columns but the last. Inside a line:
//   $$-$$ next column   $$C$$ silver background   $$AR$$ $$AC$$ align the rest   $$COLOR_bbggrr$$ the line's colour
//   $$+B$$ $$-B$$ $$+I$$ $$-I$$ $$+U$$ $$-U$$ bold, italic and underline, which hold until they are switched again.
// Anything else between "$$" is text.

namespace qx5 {

inline constexpr std::string_view kColumnMark = "$$-$$";

/// Text from outside, of the same length, in which nothing counts as markup: the second sign of each "$$" becomes
/// a look-alike, which is printed as "$".
std::string EscapeMarkup(std::string_view text);
std::string UnescapeMarkup(std::string_view text);

struct TextStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint32_t rgb = 0;
};

enum class TextAlign { left, centre, right };

struct TextRun {
    std::string text;
    TextStyle style;
    TextAlign align = TextAlign::left;
};

using TextCell = std::vector<TextRun>;

/// What one line of a printout asks for.
struct MarkupLine {
    /// A line of the kind `style` holds only switches, and takes no room.
    enum class Kind { text, style, newPage, rule, pageFrame, frame, endFrame, barcode };

    Kind kind = Kind::text;
    int number = 0;
    std::string argument;        ///< what stands in square brackets
    std::vector<TextCell> cells; ///< of a text; at least one
    bool shaded = false;
};

/// Parses the lines of one printout, in their order.
class MarkupParser {
public:
    MarkupLine Parse(std::string_view line);

private:
    bool Apply(std::string_view tag, MarkupLine& line);

    TextStyle style_;
    TextAlign align_ = TextAlign::left;
};

} // namespace qx5
