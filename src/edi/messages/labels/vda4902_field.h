#pragma once

#include "common/printing/canvas.h"
#include "edi/messages/labels/label_fitting.h"

#include <string>

namespace qx5 {

/// One numbered box (1 to 18) of the VDA 4902 transport label, version 4: its title in English or German, its value,
/// and a Code 39 bar code with a data identifier under the value. A field belongs to the standard label (210 x 148 mm)
/// or the KLT label (210 x 74 mm) for its whole life. Sizes are label units of 0.1 mm.
///
/// The first drawing after a change measures the fonts; later drawings reuse what it found, since one field inherited
/// by hundreds of package labels is drawn on each of them.
class TVDA4902Field {
public:
    /// `language` 1 gives English titles, any other German ones.
    TVDA4902Field(bool useKLT, int language, int index);

    int Idx() const { return idx_; }
    const std::string& Value() const { return value_; }
    /// Adapts type height and bar code of some fields of the standard label to the value.
    void SetValue(std::string value);
    bool Barcode() const { return barcode_; }
    void SetBarcode(bool on);
    const std::string& BarcodeID() const { return barcodeID_; }
    void SetBarcodeID(std::string id) { barcodeID_ = std::move(id); }
    int FontSize() const { return fontSize_; }
    /// Ignored on KLT labels.
    void SetFontSize(int size);

    CanvasRect GetRect() const;
    /// Draws the field in its box, moved by the label's place on the page.
    void Draw(ICanvas& canvas, CanvasPoint labelOffset);

    /// May hold a carriage return.
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    /// Width and height of the box.
    CanvasPoint Size() const { return size_; }

private:
    int PrintTitle(ICanvas& canvas, CanvasRect box);
    int PrintText(ICanvas& canvas, const CanvasRect& rect, bool heightOnly, std::string_view text);
    int PrintTextVCentered(ICanvas& canvas, const CanvasRect& rect, std::string_view text);
    std::optional<CanvasFont> FitWidth(ICanvas& canvas, std::string_view text, const CanvasRect& rect);
    void DrawValue(ICanvas& canvas, CanvasRect box, int titleShift);
    void BarcodeOut(ICanvas& canvas, const CanvasRect& box, std::string_view data);
    void Changed();

    std::string value_;
    bool barcode_ = false;
    bool firstDraw_ = true;
    int titleFSize_ = 0;
    int textFSize_ = 0;
    int unitFSize_ = 0;
    WidthCache widths_;
    int fontSize_ = 0;
    std::string barcodeID_;
    int idx_;
    int language_;
    bool klt_;
    std::string title_;
    CanvasPoint size_;
    CanvasPoint offset_;
    bool newLine_ = true; ///< the value stands below the title, else beside it
};

} // namespace qx5
