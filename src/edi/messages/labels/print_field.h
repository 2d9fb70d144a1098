#pragma once

#include "common/printing/canvas.h"
#include "edi/messages/labels/label_fitting.h"

#include <string>

namespace qx5 {

/// A rectangular field of a printed form or label: a title and a value fitted into the field's box, and optionally
/// the value as a Code 39 bar code with a data identifier in front. The first drawing after a change fits the fonts;
/// later drawings reuse what it found, since the fields of a parent are drawn on every page below it. Sizes are label
/// units of 0.1 mm.
class TPrintField {
public:
    /// An untitled field of one line of value below the title, at (0, 0) with no size, and a bar code that stands
    /// without its human-readable line when one is switched on.
    TPrintField(int index, int language) : idx_(index), language_(language) {}
    virtual ~TPrintField() = default;

    int Idx() const { return idx_; }
    const std::string& Value() const { return value_; }
    void SetValue(std::string value);
    bool Barcode() const { return barcode_; }
    void SetBarcode(bool on);
    const std::string& BarcodeID() const { return barcodeID_; }
    void SetBarcodeID(std::string id) { barcodeID_ = std::move(id); }
    int FontSize() const { return fontSize_; }
    void SetFontSize(int size);

    CanvasRect GetRect() const;
    /// Draws title, value and bar code in the box moved by the label's origin.
    void Draw(ICanvas& canvas, CanvasPoint origin);

protected:
    // The layout, which the field of each form sets as it is made.
    std::string title; ///< a carriage return separates its lines
    CanvasPoint size;
    CanvasPoint offset;
    bool newLine = true; ///< the title has its own lines above the value; otherwise the value begins beside it
    bool verticalText = false;
    bool vCenter = false;
    int fontHeight = 20;     ///< of the title
    bool barcodeOnly = true; ///< a bar code stands without the text of its value

    int Language() const { return language_; }
    /// The capitals' height of the title.
    virtual int TitleHeight() const { return fontHeight; }
    /// Called before the title, to set its style.
    virtual void BeforeTitle(ICanvas&) {}
    /// Called after the title, before the value: the field may change the font and move its box.
    virtual void BeforeValue(ICanvas&, CanvasRect&) {}
    /// Whether the first of several value lines begins beside the title.
    virtual bool IndentsFirstLine() const { return false; }

private:
    int PrintTitle(ICanvas& canvas, const CanvasRect& rect);
    std::optional<CanvasFont> FitWidth(ICanvas& canvas, std::string_view text, const CanvasRect& rect);
    int PrintText(ICanvas& canvas, CanvasRect rect, bool heightOnly, std::string_view text);
    int PrintTextVCentered(ICanvas& canvas, CanvasRect rect, std::string_view text);
    void DrawValue(ICanvas& canvas, CanvasRect& rect, int indent, bool withBars);
    void SetFontHeight(ICanvas& canvas, int height) const;
    /// Whether the bar code can be drawn; a value that cannot is printed as text instead, and logged once.
    bool CheckBars();
    void Changed();

    std::string value_;
    bool barcode_ = false;
    std::string barcodeID_;
    int fontSize_ = 25;
    bool firstDraw_ = true;
    int titleFSize_ = 0;
    int textFSize_ = 0;
    WidthCache widths_;
    int idx_;
    int language_;
};

} // namespace qx5
