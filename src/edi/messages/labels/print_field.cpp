/*
 * Draws one field: first the title, then the value, then the bars. The first drawing after a
 * change searches for the font sizes and widths and keeps them in the field for later drawings.
 * One flag controls this: title, width fitting and bar check all read it, and it is cleared only
 * at the end of a drawing. Each change to the value, the bar code switch or the font size sets it
 * again.
 */
#include "edi/messages/labels/print_field.h"

#include "common/oplog/sys_watch.h"
#include "common/printing/code39.h"
#include "platform/error.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr int kPadding = 5;
constexpr int kBarsTop = 10;
constexpr int kBarsBottom = 100;
constexpr int kTextBelowBars = 110;

// Encodes the data only to learn whether that works; the widths are thrown away.
bool HasCode39(std::string_view data) {
    try {
        Code39Widths(data);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

} // namespace

void TPrintField::SetValue(std::string value) {
    value_ = std::move(value);
    Changed();
}

void TPrintField::SetBarcode(bool on) {
    barcode_ = on;
    Changed();
}

void TPrintField::SetFontSize(int size) {
    if (size != fontSize_) {
        fontSize_ = size;
        Changed();
    }
}

// Condensed widths depend on the font size as well as the text, so they are dropped together with
// the sizes.
void TPrintField::Changed() {
    firstDraw_ = true;
    widths_.clear();
}

CanvasRect TPrintField::GetRect() const {
    return {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
}

void TPrintField::SetFontHeight(ICanvas& canvas, int height) const {
    CanvasFont font = canvas.Font();
    font.height = height;
    // Width 0 removes any condensing left on the canvas.
    font.width = 0;
    font.vertical = verticalText;
    canvas.SetFont(font);
}

std::optional<CanvasFont> TPrintField::FitWidth(ICanvas& canvas, std::string_view text, const CanvasRect& rect) {
    return FitFontWidth(
        canvas, text,
        {.padding = kPadding, .verticalPadding = 10, .boxWidth = rect.Width(), .boxHeight = rect.Height()}, widths_,
        firstDraw_);
}

int TPrintField::PrintText(ICanvas& canvas, CanvasRect rect, bool heightOnly, std::string_view text) {
    rect.left += kPadding;
    const FontRestorer restore(canvas, FitWidth(canvas, text, rect));
    const TextMetrics metrics = canvas.Metrics();
    // Raising the text by the internal leading puts the top of its capitals, not of its line, on
    // the edge of the box. With `heightOnly` nothing is drawn, but the font is still fitted.
    if (!heightOnly)
        canvas.TextOut(rect.left, rect.top - metrics.internalLeading, text);
    return metrics.ascent - metrics.internalLeading;
}

int TPrintField::PrintTextVCentered(ICanvas& canvas, CanvasRect rect, std::string_view text) {
    rect.left += kPadding;
    const FontRestorer restore(canvas, FitWidth(canvas, text, rect));
    const TextMetrics metrics = canvas.Metrics();
    // In a box from 0 to 100, with ascent 45, internal leading 5 and no external leading, the gap
    // is 60 and the text starts at 25. Its capitals then reach from 30 to 70, in the middle.
    const int gap = rect.bottom + metrics.internalLeading + metrics.externalLeading - rect.top - metrics.ascent;
    const int top = rect.top + gap / 2 - metrics.internalLeading - metrics.externalLeading;
    canvas.TextOut(rect.left + kPadding, top, text);
    return metrics.ascent - metrics.internalLeading;
}

int TPrintField::PrintTitle(ICanvas& canvas, const CanvasRect& rect) {
    // Comes before the search for the size, since the style it sets can change the metrics.
    BeforeTitle(canvas);
    if (firstDraw_) {
        SetFontHeight(canvas, 1);
        titleFSize_ = FitFontSize(canvas, TitleHeight());
    }
    SetFontHeight(canvas, titleFSize_);
    const std::string text = barcodeID_.empty() ? title : title + " (" + barcodeID_ + ")";
    CanvasRect line = rect;
    line.top += kPadding;
    int height = 0;
    int width = 0;
    std::string_view rest = text;
    for (std::size_t end; (end = rest.find('\r')) != rest.npos; rest.remove_prefix(end + 1)) {
        const std::string_view part = rest.substr(0, end);
        const int lineHeight = PrintText(canvas, line, false, part);
        width = std::max(width, canvas.TextExtent(part).x);
        line.top += lineHeight + 4;
        height += lineHeight + 4;
    }
    // A title that ends in a carriage return gets no extra line. An empty title does pass through
    // here and takes the height of one line.
    if (!rest.empty() || text.find('\r') == text.npos) {
        height += PrintText(canvas, line, false, rest);
        width = std::max(width, canvas.TextExtent(rest).x);
    }
    // Two lines with capitals of 20 give 20 + 4 + 20 + 5 = 49 as height.
    return newLine ? height + kPadding : width + kPadding;
}

bool TPrintField::CheckBars() {
    if (!barcode_)
        return false;
    if (HasCode39(barcodeID_ + value_))
        return true;
    if (firstDraw_)
        SysWatch().Warning(Format(TrEdi("Field %d holds \"%s\", which has no Code 39 bar code. It is printed as text."),
                                  idx_, barcodeID_ + value_));
    return false;
}

void TPrintField::Draw(ICanvas& canvas, CanvasPoint origin) {
    CanvasRect rect = GetRect().MovedBy(origin);
    // The result is a height or a width, depending on `newLine`: it moves the value either down or
    // to the right.
    const int title = PrintTitle(canvas, rect);
    int indent = 0;
    if (newLine)
        rect.top += title;
    else
        indent = title + kPadding;
    BeforeValue(canvas, rect);
    if (firstDraw_) {
        SetFontHeight(canvas, 1);
        textFSize_ = FitFontSize(canvas, fontSize_);
    }
    SetFontHeight(canvas, textFSize_);
    const bool withBars = CheckBars();
    if (!(withBars && barcodeOnly))
        DrawValue(canvas, rect, indent, withBars);
    if (withBars)
        DrawCode39(canvas, rect.left, rect.top + kBarsTop, rect.top + kBarsBottom, barcodeID_ + value_);
    // Must stay last. If cleared earlier, the value would not be measured anew and the warning
    // about the bar code would be lost.
    firstDraw_ = false;
}

void TPrintField::DrawValue(ICanvas& canvas, CanvasRect& rect, int indent, bool withBars) {
    // A value with bars always takes this branch, as Code 39 has no carriage return. The shift is
    // made on a copy, so the bars keep their place.
    if (value_.find('\r') == value_.npos) {
        CanvasRect line = rect;
        if (withBars)
            line.top += kTextBelowBars;
        line.left += indent;
        if (vCenter)
            PrintTextVCentered(canvas, line, value_);
        else
            PrintText(canvas, line, false, withBars ? "*" + barcodeID_ + value_ + "*" : value_);
        return;
    }
    const std::vector<std::string> lines = SplitAtCR(value_);
    if (vCenter) {
        int block = 0;
        // A dry run that adds up the lines: two with capitals of 25 make a block of 70, which
        // starts 50 below the top of a box 170 high.
        for (const std::string& line : lines)
            block += PrintText(canvas, rect, true, line) + 10;
        rect.top += (rect.Height() - block) / 2;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        CanvasRect line = rect;
        // Only the first line stands beside the title; the others start at the left edge of the
        // box.
        if (i == 0 && !vCenter && IndentsFirstLine())
            line.left += indent;
        rect.top += PrintText(canvas, line, false, lines[i]) + 10;
    }
}

} // namespace qx5
