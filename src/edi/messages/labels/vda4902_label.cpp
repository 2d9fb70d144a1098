/*
 * Prints transport labels page by page and draws the frame and fields of each. Print4902 keeps the
 * labels flagged for printing, sets paper and orientation, and passes them to LabelPages, which
 * walks the list with one cursor, next_, and decides how many go on a page and where. A label then
 * draws itself at the corner it is given, taking fields it lacks from its parents. Coordinates are
 * logical units, so a page's mapping has to be set before anything is drawn on it.
 */
#include "edi/messages/labels/vda4902_label.h"

#include "common/printing/text_printer.h"
#include "platform/format.h"

namespace qx5 {
namespace {

// End points count from the label's corner; PrintFrame adds the offset, so one table serves every
// place on a page.
struct FrameLine {
    int x1, y1, x2, y2, pen;
};

constexpr FrameLine kStandardFrame[] = {
    {1, 200, 2100, 200, 1},    {1, 460, 2100, 460, 4},    {1, 760, 2100, 760, 1},     {1, 1250, 2100, 1250, 1},
    {1040, 10, 1040, 190, 1},  {1040, 210, 1040, 450, 1}, {1040, 770, 1040, 1240, 1}, {1040, 1260, 1040, 1480, 1},
    {1, 1040, 1030, 1040, 1},  {1050, 330, 2100, 330, 1}, {1050, 865, 2100, 865, 1},  {1050, 1145, 2100, 1145, 1},
    {1400, 340, 1400, 450, 1}, {1760, 340, 1760, 450, 1}, {1440, 1155, 1440, 1240, 1}};

constexpr FrameLine kKltFrame[] = {{1, 150, 2100, 150, 1},   {1, 290, 2100, 290, 1},    {1, 590, 2100, 590, 1},
                                   {1, 440, 1050, 440, 1},   {1050, 370, 2100, 370, 1}, {1050, 510, 2100, 510, 1},
                                   {570, 1, 570, 150, 1},    {1220, 1, 1220, 150, 1},   {1050, 290, 1050, 740, 1},
                                   {1450, 510, 1450, 590, 1}};

// The sizes depend on each other: a KLT label is half as high as a standard one (740 of 1480) and
// an A4 page twice as high (2960). The frame tables are drawn to the same sizes.
constexpr int kWidth = 2100;
constexpr int kHeight = 1480;
constexpr int kKltHeight = 740;
constexpr int kA4Height = 2960;
// Centres a standard label on the 2960 by 2100 landscape page: (2960 - 2100) / 2 = 430 and (2100 -
// 1480) / 2 = 310.
constexpr CanvasPoint kCentred{430, 310};

void DashAcross(ICanvas& canvas, int y) {
    PrintDashLine(canvas, {0, y}, {kWidth, y}, 1);
}

/// Lays out the pages of one print run.
class LabelPages {
public:
    // The labels are borrowed and the progress callback is held by reference, so both must outlive
    // this object.
    LabelPages(TVDA4902PrintFormat format, bool useKLT, std::vector<TVDA4902*> labels, const LabelProgress& progress)
        : format_(format), klt_(useKLT), labels_(std::move(labels)), progress_(progress) {}

    // Needs at least one label, because the first page is drawn before the cursor is checked.
    // Checking before NewPage keeps an empty page from following the last label.
    void Print(IPrintDocument& document) {
        const PageGeometry geometry = document.Geometry();
        const bool physical = !klt_ && format_ == TVDA4902PrintFormat::pfA4_1;
        // The single A4 label is centred on the sheet itself, so it maps to the physical size; the
        // other layouts map to the printable area.
        viewport_ = physical ? geometry.physicalSize : geometry.printableSize;
        ICanvas& canvas = document.Canvas();
        if (format_ == TVDA4902PrintFormat::pfA4_2) {
            // This mapping serves only to convert the unprintable height into logical units;
            // PrintPage replaces it with a window that is higher by margin_.
            canvas.SetMapping({kWidth, kA4Height}, viewport_);
            margin_ = canvas.DeviceToLogicalHeight(geometry.physicalSize.y - geometry.printableSize.y);
        }
        while (true) {
            PrintPage(document.Canvas());
            if (next_ >= labels_.size())
                break;
            document.NewPage();
        }
    }

private:
    CanvasPoint Window() const {
        if (format_ == TVDA4902PrintFormat::pfA4_2)
            return {kWidth, kA4Height + margin_};
        if (!klt_ && format_ == TVDA4902PrintFormat::pfA4_1)
            return {kA4Height, kWidth};
        return {kWidth, kHeight};
    }

    bool Left() const { return next_ < labels_.size(); }

    // Does not check the cursor itself: callers ask Left() before every label after the first on a
    // page.
    void DrawNext(ICanvas& canvas, CanvasPoint at) {
        labels_[next_++]->Draw(canvas, at);
        if (progress_)
            progress_(static_cast<int>(next_), static_cast<int>(labels_.size()));
    }

    void PrintPage(ICanvas& canvas) {
        canvas.SetMapping(Window(), viewport_);
        CanvasFont font = canvas.Font();
        font.name = "Helvetica";
        canvas.SetFont(font);
        using enum TVDA4902PrintFormat;
        // Each format returns inside this block, so the second switch handles KLT labels only.
        if (!klt_) {
            switch (format_) {
            case pfA5: DrawNext(canvas, {0, 0}); return;
            case pfA4_1:
                DrawNext(canvas, kCentred);
                DrawCropMarks(canvas, kCentred);
                return;
            case pfA4_2:
                // The gap between the two labels is margin_ high, with the dashes in its middle.
                // With a margin of 100 the dashes are at 1530 and the second label runs from 1580
                // to 3060, the full window height.
                DashAcross(canvas, kHeight + margin_ / 2);
                DrawNext(canvas, {0, 0});
                if (Left())
                    DrawNext(canvas, {0, kHeight + margin_});
                return;
            }
        }
        switch (format_) {
        case pfA5:
            DashAcross(canvas, 360);
            DashAcross(canvas, 1120);
            DrawNext(canvas, {0, 370});
            return;
        case pfA4_1:
            DrawNext(canvas, {0, 0});
            if (Left()) {
                DashAcross(canvas, kKltHeight);
                DrawNext(canvas, {0, kKltHeight});
            }
            return;
        case pfA4_2:
            for (int j = 0; j < 4 && Left(); ++j) {
                // Half the margin goes above the first label and half below the fourth. With a
                // margin of 100 the labels start at 50, 790, 1530 and 2270.
                const int y = j * kKltHeight + margin_ / 2;
                if (j > 0)
                    DashAcross(canvas, y);
                DrawNext(canvas, {0, y});
            }
            return;
        }
    }

    const TVDA4902PrintFormat format_;
    const bool klt_;
    const std::vector<TVDA4902*> labels_;
    const LabelProgress& progress_;
    CanvasPoint viewport_;
    int margin_ = 0;
    std::size_t next_ = 0;
};

} // namespace

TVDA4902Field* TVDA4902::OwnField(int index) const {
    const auto found = std::ranges::find(created_, index, &TVDA4902Field::Idx);
    return found == created_.end() ? nullptr : found->get();
}

// The nearest label in the chain wins, so an own field hides the parent's even when its value is
// empty.
TVDA4902Field* TVDA4902::GetFields(int index) const {
    for (const TVDA4902* label = this; label; label = label->parent_)
        if (TVDA4902Field* field = label->OwnField(index))
            return field;
    return nullptr;
}

// Keeps created_ to one field per number. A field that exists is returned as it is, and the
// language is then ignored. Fields are held by pointer, so references to them survive later
// additions.
TVDA4902Field& TVDA4902::AddField(int index, int language) {
    if (TVDA4902Field* own = OwnField(index))
        return *own;
    return *created_.emplace_back(std::make_unique<TVDA4902Field>(useKLT_, language, index));
}

TVDA4902Field& TVDA4902::AddField(int index, std::string value, int language) {
    TVDA4902Field& field = AddField(index, language);
    field.SetValue(std::move(value));
    return field;
}

void TVDA4902::DeleteField(int index) {
    std::erase_if(created_, [index](const auto& field) { return field->Idx() == index; });
}

std::unique_ptr<TVDA4902> TVDA4902::Clone(int language) const {
    // The copy hangs on the same parent as this label and so shows the same inherited fields.
    auto copy = parent_ ? std::make_unique<TVDA4902>(parent_) : std::make_unique<TVDA4902>(useKLT_);
    for (const auto& field : created_)
        copy->AddField(field->Idx(), field->Value(), language);
    copy->SetID(id_);
    copy->SetPrint(print_);
    return copy;
}

void TVDA4902::Draw(ICanvas& canvas, CanvasPoint offset) {
    // PrintFrame reads the offset from the member, so it has to be stored first.
    offset_ = offset;
    PrintFrame(canvas);
    CanvasFont font = canvas.Font();
    font.name = "Helvetica";
    canvas.SetFont(font);
    for (int index = 1; index <= kMaxFields; ++index)
        if (TVDA4902Field* field = GetFields(index))
            field->Draw(canvas, offset_);
}

void TVDA4902::PrintFrame(ICanvas& canvas) const {
    // The two tables differ in length; the span gives both arms of the choice one type.
    const std::span<const FrameLine> lines = useKLT_ ? std::span<const FrameLine>(kKltFrame) : kStandardFrame;
    for (const auto& [x1, y1, x2, y2, pen] : lines)
        PrintLine(canvas, {offset_.x + x1, offset_.y + y1}, {offset_.x + x2, offset_.y + y2}, pen);
}

std::string FormatCaption(TVDA4902PrintFormat format, bool useKLT) {
    switch (format) {
    case TVDA4902PrintFormat::pfA5: return TrEdi("DIN A5 - 1 label");
    case TVDA4902PrintFormat::pfA4_1: return useKLT ? TrEdi("DIN A5 - 2 labels") : TrEdi("DIN A4 - 1 label");
    case TVDA4902PrintFormat::pfA4_2: return useKLT ? TrEdi("DIN A4 - 4 labels") : TrEdi("DIN A4 - 2 labels");
    }
    return {};
}

bool Print4902(TVDA4902PrintFormat format, const std::vector<TVDA4902*>& labels, bool useKLT, std::string_view title,
               const LabelProgress& progress) {
    std::vector<TVDA4902*> selected;
    std::ranges::copy_if(labels, std::back_inserter(selected), [](const TVDA4902* label) { return label->Print(); });
    if (selected.empty())
        return false;
    // KLT labels in format pfA4_1 go on A5, two to a page, so only pfA4_2 means A4 for both kinds.
    const bool isA4 = (!useKLT && format != TVDA4902PrintFormat::pfA5) || format == TVDA4902PrintFormat::pfA4_2;
    const bool isPortrait = format == TVDA4902PrintFormat::pfA4_2;
    PrinterSettings settings = TextPrinter().Current();
    settings.paper = isA4 ? kPaperA4 : kPaperA5;
    settings.orientation = isPortrait ? TPrinterOrientation::poPortrait : TPrinterOrientation::poLandscape;
    TextPrinter().Select(settings);
    if (progress)
        progress(0, static_cast<int>(selected.size()));
    const auto document = TextPrinter().BeginDocument(title);
    LabelPages(format, useKLT, std::move(selected), progress).Print(*document);
    document->End();
    return true;
}

} // namespace qx5
