/*
 * Records what a printout draws, so that tests can check its texts, lines and bar codes without a
 * printer. `RecordDocument` opens a document whose canvas appends each drawing call to the last
 * page, and `End` hands the finished document to the caller's list. `DrawnPage` then answers
 * questions about a page; its bar codes are read back from the filled rectangles alone, so a
 * wrongly drawn bar shows up as a wrong character.
 */
#include "edi/support/recording_canvas.h"

#include "foundation/text.h"

#include <algorithm>
#include <map>

namespace qx5::test {
namespace {

constexpr int kMargin = 100;

class RecordingDocument final : public IPrintDocument {
public:
    RecordingDocument(std::vector<DrawnDocument>& documents, DrawnDocument document)
        : documents_(documents), document_(std::move(document)), canvas_(document_) {
        // The canvas draws on the last page, so one must exist before the first drawing call.
        document_.pages.emplace_back();
    }

    PageGeometry Geometry() const override {
        const bool isA5 = document_.settings.paper == kPaperA5;
        // A5 and A4 in dots at 600 dpi; every paper other than A5 gets the A4 size. With the
        // margins taken off, A4 upright leaves 4761 by 6816 printable dots.
        CanvasPoint size = isA5 ? CanvasPoint{3496, 4961} : CanvasPoint{4961, 7016};
        if (document_.settings.orientation == TPrinterOrientation::poLandscape)
            size = {size.y, size.x};
        return {.physicalSize = size,
                .printableSize = {size.x - 2 * kMargin, size.y - 2 * kMargin},
                .physicalOffset = {kMargin, kMargin}};
    }

    ICanvas& Canvas() override { return canvas_; }
    void NewPage() override { document_.pages.emplace_back(); }
    // Only here does the document reach the list; one that is dropped before `End` leaves no
    // trace.
    void End() override { documents_.push_back(document_); }

private:
    std::vector<DrawnDocument>& documents_;
    // Must stay declared before `canvas_`, which is constructed from it and draws into it.
    DrawnDocument document_;
    RecordingCanvas canvas_;
};

// The character at an index belongs to the pattern at the same index below, so both must keep the
// same order and length.
constexpr std::string_view kCode39Characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr unsigned kCode39Patterns[] = {0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064, 0x109,
                                        0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C, 0x103, 0x043,
                                        0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016, 0x181, 0x0C1, 0x1C0,
                                        0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, 0x094};

/// Reads one row of bars, which stand side by side; "?" for a pattern that Code 39 does not have.
std::string Decode(const std::vector<CanvasRect>& row) {
    std::string symbol;
    // The narrowest bar sets the measure for bars and spaces alike, and anything wider counts as
    // wide. The row must not be empty, which `flush` ensures.
    const int narrow = std::ranges::min(row, {}, &CanvasRect::Width).Width();
    // Five bars make one character. The gap to the next character is not read, and fewer than five
    // bars left at the end are ignored.
    for (std::size_t first = 0; first + 5 <= row.size(); first += 5) {
        unsigned pattern = 0;
        for (std::size_t bar = 0; bar < 5; ++bar) {
            // Bars and spaces alternate from the highest of nine bits down, with 1 for wide. If
            // only the first and last bars are wide, the pattern is 0x101.
            pattern = pattern << 1 | (row[first + bar].Width() > narrow ? 1u : 0u);
            if (bar < 4)
                pattern = pattern << 1 | (row[first + bar + 1].left - row[first + bar].right > narrow ? 1u : 0u);
        }
        const auto* found = std::ranges::find(kCode39Patterns, pattern);
        symbol += found == std::end(kCode39Patterns) ? '?' : kCode39Characters[found - std::begin(kCode39Patterns)];
    }
    return symbol;
}

} // namespace

std::string DrawnPage::Text() const {
    std::vector<std::string> parts;
    for (const DrawnText& text : texts)
        parts.push_back(text.text);
    return JoinStrings(parts, "\n");
}

bool DrawnPage::Shows(std::string_view part) const {
    // The part must lie within a single drawn text; one that runs across two is not found.
    return std::ranges::any_of(texts, [&](const DrawnText& text) { return text.text.find(part) != std::string::npos; });
}

std::vector<std::string> DrawnPage::Barcodes() const {
    std::map<std::pair<int, int>, std::vector<CanvasRect>> rows;
    // Bars of one symbol share top and bottom. The map's order returns symbols from the top of the
    // page down, and from left to right within a row.
    for (const CanvasRect& bar : bars)
        rows[{bar.top, bar.bottom}].push_back(bar);
    std::vector<std::string> symbols;
    for (auto& [height, row] : rows) {
        std::ranges::sort(row, {}, &CanvasRect::left);
        // Bars of one height may belong to several symbols side by side; a gap wider than a character splits them.
        std::vector<CanvasRect> symbol;
        auto flush = [&] {
            if (symbol.empty())
                return;
            std::string decoded = Decode(symbol);
            // Start and stop characters are removed only as a pair: "*A1*" gives "A1". The length
            // check keeps a lone "*" from counting as both.
            if (decoded.size() >= 2 && decoded.front() == '*' && decoded.back() == '*')
                decoded = decoded.substr(1, decoded.size() - 2);
            symbols.push_back(decoded);
            symbol.clear();
        };
        for (const CanvasRect& bar : row) {
            // A gap of 100 still belongs to the symbol, while 101 starts a new one. This relies on
            // the sort above.
            if (!symbol.empty() && bar.left - symbol.back().right > 100)
                flush();
            symbol.push_back(bar);
        }
        // No gap follows the last symbol of a row, so it is completed here.
        flush();
    }
    return symbols;
}

TextMetrics RecordingCanvas::Metrics() {
    const int height = Font().height;
    // Fixed proportions make layouts independent of installed fonts. At height 100 the ascent is
    // 80, the descent 20 and the default character width 50.
    return {.height = height,
            .ascent = height - height / 5,
            .descent = height / 5,
            .internalLeading = height / 5,
            .externalLeading = 0,
            .averageCharWidth = Font().width > 0 ? Font().width : height / 2};
}

CanvasPoint RecordingCanvas::TextExtent(std::string_view text) {
    // Counts bytes, so a character of two bytes in UTF-8 is twice as wide.
    return {static_cast<int>(text.size()) * Metrics().averageCharWidth, Font().height};
}

void RecordingCanvas::TextOut(int x, int y, std::string_view text) {
    Page().texts.push_back({{x, y}, std::string(text), Font()});
}

void RecordingCanvas::Line(CanvasPoint from, CanvasPoint to, int penWidth) {
    Page().lines.push_back({from, to, penWidth});
}

void RecordingCanvas::FillRect(const CanvasRect& rect) {
    Page().bars.push_back(rect);
}

DrawnPage& RecordingCanvas::Page() {
    DrawnPage& page = document_.pages.back();
    // Each drawing call stores the current mapping again, so a page keeps the one in force at its
    // last call.
    page.window = Window();
    page.viewport = Viewport();
    return page;
}

std::unique_ptr<IPrintDocument> RecordDocument(std::vector<DrawnDocument>& documents, std::string_view title,
                                               const PrinterSettings& settings) {
    // The document keeps a reference to the list, which must outlive it.
    return std::make_unique<RecordingDocument>(documents,
                                               DrawnDocument{.title = std::string(title), .settings = settings});
}

} // namespace qx5::test
