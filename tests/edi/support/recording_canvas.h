#pragma once

#include "common/printing/canvas.h"
#include "common/printing/text_printer.h"

#include <vector>

namespace qx5::test {

/// A text as it was drawn.
struct DrawnText {
    CanvasPoint at;
    std::string text;
    CanvasFont font;
};

struct DrawnLine {
    CanvasPoint from;
    CanvasPoint to;
    int penWidth;
};

/// What one page received, in logical units of the mapping in force when it was drawn.
struct DrawnPage {
    CanvasPoint window;
    CanvasPoint viewport;
    std::vector<DrawnText> texts;
    std::vector<DrawnLine> lines;
    std::vector<CanvasRect> bars;

    /// The texts in the order drawn, joined by line breaks.
    std::string Text() const;
    /// Whether a text that holds `part` was drawn.
    bool Shows(std::string_view part) const;
    /// The Code 39 symbols that the bars spell, read from left to right and top to bottom, without start and stop.
    std::vector<std::string> Barcodes() const;
};

struct DrawnDocument {
    std::string title;
    PrinterSettings settings;
    std::vector<DrawnPage> pages;
};

/// A canvas with simple measures: the capitals' room is three fifths of the cell, and every character as wide as
/// half the cell, or as the width asked for.
class RecordingCanvas final : public ICanvas {
public:
    explicit RecordingCanvas(DrawnDocument& document) : document_(document) {}

    TextMetrics Metrics() override;
    CanvasPoint TextExtent(std::string_view text) override;
    void TextOut(int x, int y, std::string_view text) override;
    void Line(CanvasPoint from, CanvasPoint to, int penWidth) override;
    void FillRect(const CanvasRect& rect) override;

private:
    DrawnPage& Page();

    DrawnDocument& document_;
};

/// A document of A4 or A5 sheets at 600 dpi, with a printable area 100 pixels inside each edge.
std::unique_ptr<IPrintDocument> RecordDocument(std::vector<DrawnDocument>& documents, std::string_view title,
                                               const PrinterSettings& settings);

} // namespace qx5::test
