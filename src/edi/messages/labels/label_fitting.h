#pragma once

#include "common/printing/canvas.h"

#include <map>
#include <optional>
#include <string>

// Type fitting and Code 39 bars, shared by the fields of every printed label and form. Sizes are label units.

namespace qx5 {

/// Sets the smallest font height whose capitals reach `capitals` above the base line, and gives it.
int FitFontSize(ICanvas& canvas, int capitals);

/// The condensed character widths that one field found, per text. A field forgets them when it changes.
using WidthCache = std::map<std::string, int, std::less<>>;

/// How a text is fitted into the width of its box.
struct WidthFit {
    int padding;         ///< room that the text keeps beside it
    int verticalPadding; ///< the same along the height, for turned text
    int boxWidth;
    int boxHeight;
};

/// Condenses the canvas font until the text fits, at width 1 at the narrowest. Gives the font to put back after
/// drawing, or none when the text fits as it is. `measure` finds the width anew; otherwise one found earlier for the
/// same text serves, and a text not met before is measured.
std::optional<CanvasFont> FitFontWidth(ICanvas& canvas, std::string_view text, const WidthFit& fit, WidthCache& cache,
                                       bool measure);

/// Puts the canvas font back when it leaves its scope.
class FontRestorer {
public:
    FontRestorer(ICanvas& canvas, std::optional<CanvasFont> saved) : canvas_(canvas), saved_(std::move(saved)) {}
    ~FontRestorer() {
        if (saved_)
            canvas_.SetFont(*saved_);
    }
    FontRestorer(const FontRestorer&) = delete;
    FontRestorer& operator=(const FontRestorer&) = delete;

private:
    ICanvas& canvas_;
    std::optional<CanvasFont> saved_;
};

/// The Code 39 symbol (ISO/IEC 16388) of `data`, with start and stop characters, as bars of 4 and 12 units from
/// `left`, between `top` and `bottom`. Small letters are coded as capitals. False, and nothing drawn, when the data
/// holds a character that the code lacks, "*" included, since that would end the symbol.
bool DrawCode39(ICanvas& canvas, int left, int top, int bottom, std::string_view data);

/// Eight marks of 100 units around an A5 label of 2100 x 1480 units whose corner is at `at`, to cut it from A4.
void DrawCropMarks(ICanvas& canvas, CanvasPoint at);

/// The text split at carriage returns; an empty rest after the last one is dropped.
std::vector<std::string> SplitAtCR(std::string_view text);

} // namespace qx5
