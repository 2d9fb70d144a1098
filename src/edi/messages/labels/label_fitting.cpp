/*
 * Fits type into boxes and draws bars and cutting marks on a canvas. The height is settled first,
 * by growing the font, and the width afterwards, by narrowing it. Both functions leave the fitted
 * font set on the canvas, so the caller draws next and then puts back the font it was given.
 */
#include "edi/messages/labels/label_fitting.h"

#include "common/printing/code39.h"
#include "platform/error.h"

namespace qx5 {
namespace {

constexpr int kModule = 4;

/// How far the text overflows its box with the canvas font as it stands.
int Overflow(ICanvas& canvas, std::string_view text, const WidthFit& fit) {
    const CanvasPoint extent = canvas.TextExtent(text);
    // Turned text runs along the height of the box, so its length is compared with that side. A
    // result above 0 means that it does not fit.
    if (canvas.Font().vertical)
        return extent.y + fit.verticalPadding - fit.boxHeight;
    return extent.x + fit.padding - fit.boxWidth;
}

} // namespace

int FitFontSize(ICanvas& canvas, int capitals) {
    CanvasFont font = canvas.Font();
    font.height = std::max(capitals, 1);
    font.width = 0;
    canvas.SetFont(font);
    while (true) {
        const TextMetrics metrics = canvas.Metrics();
        // Ascent without internal leading is the height of the capitals. Width 0 above lets the
        // font keep its natural proportions while it grows.
        if (metrics.ascent - metrics.internalLeading >= capitals)
            return font.height;
        ++font.height;
        canvas.SetFont(font);
    }
}

std::optional<CanvasFont> FitFontWidth(ICanvas& canvas, std::string_view text, const WidthFit& fit, WidthCache& cache,
                                       bool measure) {
    if (text.empty())
        return std::nullopt;
    CanvasFont font = canvas.Font();
    font.name = "Helvetica";
    canvas.SetFont(font);
    if (canvas.TextExtent(text).x + fit.padding - fit.boxWidth <= 0)
        return std::nullopt;
    // Already carries the new font name, so putting it back undoes only the condensing.
    const CanvasFont saved = font;
    const auto known = cache.find(text);
    // The cache knows only the text, not the font height or the box, so a caller that changes
    // those must clear it or ask to measure.
    if (!measure && known != cache.end()) {
        font.width = known->second;
        canvas.SetFont(font);
        return saved;
    }
    font.width = canvas.Metrics().averageCharWidth;
    do {
        // From an average width of 12 the first try is 11, then 10 and so on; at 1 the loop ends
        // even if the text still overflows.
        font.width = std::max(font.width - 1, 1);
        canvas.SetFont(font);
    } while (font.width > 1 && Overflow(canvas, text, fit) > 0);
    cache.insert_or_assign(std::string(text), font.width);
    return saved;
}

bool DrawCode39(ICanvas& canvas, int left, int top, int bottom, std::string_view data) {
    std::vector<int> widths;
    try {
        widths = Code39Widths(data);
    } catch (const EConvertError&) {
        return false;
    }
    int x = left;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int width = widths[i] * kModule;
        // Even entries are bars, odd ones gaps: widths 1, 3, 1 from 0 give bars at 0 to 4 and 16
        // to 20.
        if (i % 2 == 0)
            canvas.FillRect({x, top, x + width, bottom});
        x += width;
    }
    return true;
}

void DrawCropMarks(ICanvas& canvas, CanvasPoint at) {
    const auto [x, y] = at;
    const CanvasPoint marks[][2] = {
        {{x - 60, y - 10}, {x + 40, y - 10}},     {{x + 2060, y - 10}, {x + 2160, y - 10}},
        {{x - 60, y + 1490}, {x + 40, y + 1490}}, {{x + 2060, y + 1490}, {x + 2160, y + 1490}},
        {{x - 10, y - 60}, {x - 10, y + 40}},     {{x - 10, y + 1440}, {x - 10, y + 1540}},
        {{x + 2110, y - 60}, {x + 2110, y + 40}}, {{x + 2110, y + 1440}, {x + 2110, y + 1540}}};
    for (const auto& [from, to] : marks)
        PrintLine(canvas, from, to, 1);
}

std::vector<std::string> SplitAtCR(std::string_view text) {
    std::vector<std::string> lines;
    // "a\r\rb" gives "a", "" and "b", while "a\r" gives "a" alone.
    while (!text.empty()) {
        const std::size_t end = text.find('\r');
        lines.emplace_back(text.substr(0, end));
        text = end == text.npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

} // namespace qx5
