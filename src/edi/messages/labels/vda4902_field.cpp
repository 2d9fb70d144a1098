#include "edi/messages/labels/vda4902_field.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/ansi_string.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr int kPadding = 10;

struct Box {
    int x, y, width, height;
};

struct FieldLayout {
    const char* english;
    const char* german;
    const char* barcodeID; ///< empty: no bar code
    Box standard;
    int typeHeight;
    bool below;
    std::optional<Box> klt; ///< none: as on the standard label
    bool kltBelow;
};

// clang-format off
const FieldLayout kLayouts[] = {
    {"(1) Receiver", "(1) Warenempfänger", "", {0, 0, 1040, 200}, 70, true, Box{0, 0, 570, 150}, true},
    {"(2) Dock/Gate", "(2) Abladestelle - Lagerort - Verwendungsschlüssel", "", {1040, 0, 1060, 200}, 130, true,
     Box{570, 0, 570, 150}, true},
    {"(3) Advice Note No.", "(3) Lieferschein-Nr.", "N", {0, 200, 1040, 260}, 70, false, Box{1220, 0, 880, 150}, false},
    {"(4) Supplier Address", "(4) Lieferantenanschrift (Kurzname, Werk, PLZ, Ort)", "", {1040, 200, 1060, 130}, 50,
     true, std::nullopt, true},
    {"(5) Net Weight", "(5) Gewicht netto", "", {1040, 330, 360, 130}, 50, true, std::nullopt, true},
    {"(6) Gross Weight", "(6) Gewicht brutto", "", {1400, 330, 360, 130}, 50, true, std::nullopt, true},
    {"(7) No Boxes", "(7) Anzahl Packstücke", "", {1760, 330, 340, 130}, 50, true, std::nullopt, true},
    {"(8) Part No", "(8) Sach-Nr. Kunde", "P", {0, 460, 2100, 300}, 130, true, Box{0, 150, 2100, 140}, false},
    {"(9) Quantity", "(9) Füllmenge", "Q", {0, 760, 1040, 280}, 130, false, Box{0, 290, 1050, 150}, false},
    {"(10) Description", "(10) Bezeichnung Lieferung, Leistung", "", {1040, 760, 1060, 105}, 70, true,
     Box{1050, 290, 1050, 80}, true},
    {"(11) Supplier\rPart No", "(11) Sach-Nr.\rLieferant", "30S", {1040, 865, 1060, 280}, 130, false,
     Box{1050, 370, 1050, 140}, false},
    {"(12) Supplier", "(12) Lieferanten-Nr.", "V", {0, 1040, 1040, 210}, 50, false, Box{0, 440, 1050, 150}, false},
    {"(13) Date", "(13) Datum", "", {1040, 1145, 400, 105}, 70, true, Box{1050, 510, 400, 80}, true},
    {"(14) Engr. Change", "(14) Änderungsstand Konstruktion", "", {1440, 1145, 660, 105}, 70, true,
     Box{1450, 510, 650, 80}, true},
    {"(15) Serial No", "(15) Packstück-Nr.", "S", {0, 1250, 1040, 205}, 50, false, Box{0, 590, 1050, 150}, false},
    {"(16) Batch No", "(16) Chargen-Nr.", "H", {1040, 1250, 1060, 205}, 50, false, Box{1050, 590, 1050, 150}, false},
    {"(17) ", "(17) ", "", {0, 1455, 1040, 25}, 25, false, std::nullopt, false},
    {"Transort label VDA 4902, version 4", "Warenanhänger VDA 4902, Version 4", "", {1040, 1455, 1060, 25}, 25, false,
     std::nullopt, false},
};
// clang-format on

bool IsBottomStrip(int index) {
    return index == 17 || index == 18;
}

} // namespace

TVDA4902Field::TVDA4902Field(bool useKLT, int language, int index) : idx_(index), language_(language), klt_(useKLT) {
    const FieldLayout& layout = kLayouts[std::clamp(index, 1, 18) - 1];
    title_ = language == 1 ? layout.english : layout.german;
    fontSize_ = !useKLT ? layout.typeHeight : index == 1 ? 20 : 50;
    SetBarcode(*layout.barcodeID != '\0');
    barcodeID_ = layout.barcodeID;
    const Box box = useKLT && layout.klt ? *layout.klt : layout.standard;
    newLine_ = useKLT ? layout.kltBelow : layout.below;
    size_ = {box.width, box.height};
    offset_ = {box.x, box.y};
}

void TVDA4902Field::SetValue(std::string value) {
    if (!klt_) {
        const std::size_t lines = SplitAtCR(value).size();
        const bool hasBreak = value.find('\r') != value.npos;
        switch (idx_) {
        case 1: fontSize_ = lines >= 3 ? 25 : 70; break;
        case 2: fontSize_ = hasBreak ? 25 : 130; break;
        case 10: fontSize_ = ToAnsi(value).size() <= 22 ? 70 : 50; break; // characters, not bytes
        case 11:
            fontSize_ = hasBreak ? 70 : 130;
            barcode_ = !hasBreak;
            break;
        default: break;
        }
    }
    value_ = std::move(value);
    Changed();
}

void TVDA4902Field::SetBarcode(bool on) {
    if (idx_ == 16) {
        newLine_ = !on;
        if (!klt_)
            fontSize_ = on ? 50 : 130;
    }
    barcode_ = on;
    Changed();
}

void TVDA4902Field::SetFontSize(int size) {
    if (!klt_ && size != fontSize_) {
        fontSize_ = size;
        Changed();
    }
}

void TVDA4902Field::Changed() {
    firstDraw_ = true;
    widths_.clear();
}

CanvasRect TVDA4902Field::GetRect() const {
    return {offset_.x, offset_.y, offset_.x + size_.x, offset_.y + size_.y};
}

std::optional<CanvasFont> TVDA4902Field::FitWidth(ICanvas& canvas, std::string_view text, const CanvasRect& rect) {
    return FitFontWidth(
        canvas, text,
        {.padding = kPadding, .verticalPadding = kPadding, .boxWidth = rect.Width(), .boxHeight = rect.Height()},
        widths_, firstDraw_);
}

int TVDA4902Field::PrintText(ICanvas& canvas, const CanvasRect& rect, bool heightOnly, std::string_view text) {
    const FontRestorer restore(canvas, FitWidth(canvas, text, rect));
    const TextMetrics metrics = canvas.Metrics();
    if (!heightOnly)
        canvas.TextOut(rect.left + kPadding, rect.top - metrics.internalLeading, text);
    return metrics.ascent - metrics.internalLeading;
}

int TVDA4902Field::PrintTextVCentered(ICanvas& canvas, const CanvasRect& rect, std::string_view text) {
    const FontRestorer restore(canvas, FitWidth(canvas, text, rect));
    const TextMetrics metrics = canvas.Metrics();
    const int capitals = metrics.ascent - metrics.internalLeading - metrics.externalLeading;
    const int y = rect.top + (rect.Height() - capitals) / 2 - metrics.internalLeading - metrics.externalLeading;
    canvas.TextOut(rect.left + 2 * kPadding, y, text);
    return metrics.ascent - metrics.internalLeading;
}

int TVDA4902Field::PrintTitle(ICanvas& canvas, CanvasRect box) {
    CanvasFont font = canvas.Font();
    font.bold = IsBottomStrip(idx_);
    canvas.SetFont(font);
    if (!IsBottomStrip(idx_))
        box.top += 5;
    if (firstDraw_)
        titleFSize_ = FitFontSize(canvas, 25);
    font.height = titleFSize_;
    canvas.SetFont(font);
    const std::string text = barcodeID_.empty() ? title_ : title_ + " (" + barcodeID_ + ")";
    int height = 0;
    int width = 0;
    for (const std::string& line : SplitAtCR(text)) {
        const int lineHeight = PrintText(canvas, box, false, line);
        width = std::max(width, canvas.TextExtent(line).x);
        box.top += lineHeight;
        height += lineHeight;
    }
    font.bold = false;
    canvas.SetFont(font);
    return newLine_ ? height + 5 : width + kPadding;
}

void TVDA4902Field::Draw(ICanvas& canvas, CanvasPoint labelOffset) {
    CanvasRect box = GetRect().MovedBy(labelOffset);
    const int title = PrintTitle(canvas, box);
    int shift = 0;
    if (newLine_)
        box.top += title;
    else
        shift = title;
    if (firstDraw_)
        textFSize_ = FitFontSize(canvas, idx_ == 14 && value_.find('\r') != value_.npos ? fontSize_ / 2 : fontSize_);
    CanvasFont font = canvas.Font();
    font.height = textFSize_;
    canvas.SetFont(font);
    DrawValue(canvas, box, shift);
    if (barcode_) {
        std::string data = value_;
        if (idx_ == 9)
            data = data.substr(0, data.find(' '));
        BarcodeOut(canvas, box, data);
    }
    firstDraw_ = false;
}

void TVDA4902Field::DrawValue(ICanvas& canvas, CanvasRect box, int titleShift) {
    CanvasRect area = box;
    if (barcode_)
        area.bottom -= klt_ ? 70 : 150;
    const std::vector<std::string> lines = SplitAtCR(value_);
    if (value_.find('\r') != value_.npos) {
        int block = 0;
        for (const std::string& line : lines)
            block += PrintText(canvas, box, true, line) + kPadding;
        box.top += (box.Height() - block) / 2;
        for (const std::string& line : lines)
            box.top += PrintText(canvas, box, false, line) + kPadding;
        return;
    }
    area.left += titleShift;
    const std::size_t blank = value_.find(' ');
    if (klt_ || idx_ != 9 || blank == value_.npos) {
        PrintTextVCentered(canvas, area, value_);
        return;
    }
    const std::string amount = value_.substr(0, blank);
    PrintTextVCentered(canvas, area, amount);
    const CanvasFont valueFont = canvas.Font();
    area.left += canvas.TextExtent(amount).x + kPadding;
    if (firstDraw_)
        unitFSize_ = FitFontSize(canvas, 50);
    CanvasFont unitFont = valueFont;
    unitFont.height = unitFSize_;
    canvas.SetFont(unitFont);
    PrintTextVCentered(canvas, area, value_.substr(blank + 1));
    canvas.SetFont(valueFont);
}

void TVDA4902Field::BarcodeOut(ICanvas& canvas, const CanvasRect& box, std::string_view data) {
    std::string coded = barcodeID_ + std::string(data);
    if (idx_ == 8 && Settings().GetGlobalDef("EDI|VDA|4902|RemoveChars8", false))
        std::erase_if(coded, [](char c) { return c == ' ' || c == '.'; });
    const int bottom = box.bottom - 10;
    const int top = bottom - (klt_ ? 60 : 130);
    if (!DrawCode39(canvas, box.left + 64, top, bottom, coded) && firstDraw_)
        SysWatch().Error(Format(TrEdi("Field %d of the transport label holds \"%s\", which has no Code 39 bar code. "
                                      "The field is printed without bars."),
                                idx_, coded));
}

} // namespace qx5
