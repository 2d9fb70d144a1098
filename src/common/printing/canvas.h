#pragma once

#include <string>
#include <string_view>

namespace qx5 {

/// The resolution at which drawings meet device pixels: every printer, and a PDF, counts as a 600 dpi device.
inline constexpr int kDeviceDpi = 600;

struct CanvasPoint {
    int x = 0;
    int y = 0;

    bool operator==(const CanvasPoint&) const = default;
};

struct CanvasRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CanvasRect&) const = default;
    /// The same box moved by `by`.
    CanvasRect MovedBy(CanvasPoint by) const { return {left + by.x, top + by.y, right + by.x, bottom + by.y}; }
};

/// A font as a drawing asks for it, in logical units: `height` is that of the character cell, and `width` the average
/// width of a character, which condenses or widens the font; 0 keeps the font's own.
struct CanvasFont {
    std::string name = "Helvetica";
    int height = 12;
    int width = 0;
    bool bold = false;
    bool vertical = false; ///< turned by 90 degrees, so that it reads upwards

    bool operator==(const CanvasFont&) const = default;
};

/// The measures of the current font, in logical units. The cell is `ascent` above the base line and `descent` below;
/// `internalLeading` is the part of the ascent above the capitals' room.
struct TextMetrics {
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int averageCharWidth = 0;
};

/// A sheet in device pixels (see `kDeviceDpi`). The printable area starts at `physicalOffset`.
struct PageGeometry {
    CanvasPoint physicalSize;
    CanvasPoint printableSize;
    CanvasPoint physicalOffset;
};

/// What forms and labels draw on. Coordinates are logical units, which `SetMapping` lays onto the device, with their
/// origin at the corner of the printable area and y growing downwards.
class ICanvas {
public:
    virtual ~ICanvas() = default;

    /// `window` logical units span `viewport` device pixels, each axis on its own.
    void SetMapping(CanvasPoint window, CanvasPoint viewport);
    /// Device pixels of height as logical units, as the mapping stands.
    int DeviceToLogicalHeight(int pixels) const;

    void SetFont(const CanvasFont& font) { font_ = font; }
    const CanvasFont& Font() const { return font_; }

    virtual TextMetrics Metrics() = 0;
    /// Width and height of the text in the current font, not turned.
    virtual CanvasPoint TextExtent(std::string_view text) = 0;
    /// Draws the text with the top left corner of its cell at (x, y), on a transparent background.
    virtual void TextOut(int x, int y, std::string_view text) = 0;
    /// A solid black line of that pen width.
    virtual void Line(CanvasPoint from, CanvasPoint to, int penWidth) = 0;
    /// Solid black, with its edges on whole device pixels and no antialiasing, so that scanners read bars.
    virtual void FillRect(const CanvasRect& rect) = 0;

protected:
    CanvasPoint Window() const { return window_; }
    CanvasPoint Viewport() const { return viewport_; }

private:
    CanvasFont font_;
    CanvasPoint window_{1, 1};
    CanvasPoint viewport_{1, 1};
};

/// A printout that is being drawn, page by page. Destroyed before `End`, it is abandoned and nothing is printed.
class IPrintDocument {
public:
    virtual ~IPrintDocument() = default;

    virtual PageGeometry Geometry() const = 0;
    /// The canvas of the current page.
    virtual ICanvas& Canvas() = 0;
    virtual void NewPage() = 0;
    /// Sends the document to the printer. Throws when that fails.
    virtual void End() = 0;
};

/// A line from (x1, y1) to (x2, y2), both drawn one unit up and left, as the forms' rulings are measured.
void PrintLine(ICanvas& canvas, CanvasPoint from, CanvasPoint to, int penWidth);
/// A line of dashes and gaps of 20 units each, beginning with a dash, for lines that run right or down.
void PrintDashLine(ICanvas& canvas, CanvasPoint from, CanvasPoint to, int penWidth);

} // namespace qx5
