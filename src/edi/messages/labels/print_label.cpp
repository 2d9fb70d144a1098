#include "edi/messages/labels/print_label.h"

#include "common/printing/text_printer.h"

namespace qx5 {
namespace {

constexpr int kWidth = 2100;
constexpr int kHeight = 1480;
constexpr int kA4Height = 2960;
constexpr int kColumn = 1700;
constexpr int kRowsTop = 130;
constexpr int kRowHeight = 75;
constexpr int kRightRows[] = {220, 350, 480, 610, 830, 960, 1090, 1220, 1350};

struct Layout {
    const char* title;
    int x, y, width, height, value;
};

constexpr Layout kHeader[] = {
    {"Ladungsträgernr.", 1, 1, 1698, 130, 120},         {"", 1700, 1, 398, 220, 190},
    {"Eintreffdatum", 1700, 220, 398, 130, 35},         {"Kunde", 1700, 350, 398, 130, 35},
    {"Anlieferort", 1700, 480, 398, 130, 35},           {"Lieferantenadresse", 1700, 610, 398, 220, 35},
    {"Lieferscheinnr.", 1700, 830, 398, 130, 35},       {"Packles", 1700, 960, 398, 130, 35},
    {"Anzahl Ladungsträger", 1700, 1090, 398, 130, 35}, {"Gewicht Netto", 1700, 1220, 398, 130, 35},
    {"Gewicht Brutto", 1700, 1350, 398, 130, 35}};

constexpr Layout kRowColumns[] = {{"Sequenz Nr.", 1, 0, 298, 75, 50},
                                  {"Fahrgestell Nr.", 300, 0, 498, 75, 50},
                                  {"MAN-Sachnr.", 800, 0, 698, 75, 50},
                                  {"Pos.", 1500, 0, 198, 75, 50}};

} // namespace

TPrintField* TPrintLabel::OwnField(int index) const {
    const auto found = std::ranges::find(created_, index, &TPrintField::Idx);
    return found == created_.end() ? nullptr : found->get();
}

TPrintField* TPrintLabel::GetFields(int index) const {
    for (const TPrintLabel* label = this; label; label = label->parent_)
        if (TPrintField* field = label->OwnField(index))
            return field;
    return nullptr;
}

TPrintField& TPrintLabel::AddField(int index, int language) {
    if (TPrintField* own = OwnField(index))
        return *own;
    return *created_.emplace_back(fieldClass_(index, language));
}

TPrintField& TPrintLabel::AddField(int index, std::string value, int language) {
    TPrintField& field = AddField(index, language);
    field.SetValue(std::move(value));
    return field;
}

void TPrintLabel::Draw(ICanvas& canvas, CanvasPoint origin) {
    offset_ = origin;
    PrintFrame(canvas);
    CanvasFont font = canvas.Font();
    font.name = "Helvetica";
    canvas.SetFont(font);
    for (int index = 1; index <= maxFields_ + 1; ++index)
        if (TPrintField* field = GetFields(index))
            field->Draw(canvas, offset_);
}

TMANJISField::TMANJISField(int index, int language) : TPrintField(index, language) {
    const bool isRow = index >= 12;
    const int row = isRow ? (index - 12) / 4 : 0;
    const Layout& layout = isRow ? kRowColumns[(index - 12) % 4] : kHeader[std::clamp(index, 1, 11) - 1];
    title = isRow && row > 0 ? "" : layout.title;
    offset = {layout.x, isRow ? kRowsTop + kRowHeight * row : layout.y};
    size = {layout.width, layout.height};
    SetFontSize(layout.value);
    newLine = true;
    if (index == 1)
        SetBarcode(true);
}

TMANJISLabel::TMANJISLabel(TMANJISLabel* parent)
    : TPrintLabel(parent, 11 + 4 * kPositionsPerPack,
                  [](int index, int language) { return std::make_unique<TMANJISField>(index, language); }) {}

void TMANJISLabel::PrintFrame(ICanvas& canvas) const {
    const auto [x, y] = Offset();
    PrintLine(canvas, {x + 1, y + kRowsTop}, {x + kColumn, y + kRowsTop}, 1);
    PrintLine(canvas, {x + kColumn, y + 1}, {x + kColumn, y + kHeight}, 1);
    for (const int row : kRightRows)
        PrintLine(canvas, {x + kColumn, y + row}, {x + kWidth, y + row}, 1);
}

bool PrintLabels(std::string_view title, TLabelFormat format, const std::vector<TPrintLabel*>& labels,
                 const LabelProgress& progress) {
    if (labels.empty())
        return true;
    std::vector<TPrintLabel*> printable;
    std::ranges::copy_if(labels, std::back_inserter(printable),
                         [](const TPrintLabel* label) { return label->Print(); });
    if (printable.empty())
        return false;
    const int total = static_cast<int>(printable.size());
    if (progress)
        progress(0, total);
    using enum TVDA4902PrintFormat;
    PrinterSettings settings = TextPrinter().Current();
    settings.paper = format == pfA5 ? kPaperA5 : kPaperA4;
    settings.orientation = format == pfA4_2 ? TPrinterOrientation::poPortrait : TPrinterOrientation::poLandscape;
    TextPrinter().Select(settings);
    const CanvasPoint origin = format == pfA4_1 ? CanvasPoint{430, 310} : CanvasPoint{0, 0};
    const auto document = TextPrinter().BeginDocument(title);
    const PageGeometry geometry = document->Geometry();
    const CanvasPoint viewport = format == pfA4_1 ? geometry.physicalSize : geometry.printableSize;
    const CanvasPoint window = format == pfA5     ? CanvasPoint{kWidth, kHeight}
                               : format == pfA4_1 ? CanvasPoint{kA4Height, kWidth}
                                                  : CanvasPoint{kWidth, kA4Height};
    std::size_t next = 0;
    const auto drawNext = [&](ICanvas& canvas, CanvasPoint at) {
        printable[next++]->Draw(canvas, at);
        if (progress)
            progress(static_cast<int>(next), total);
    };
    while (true) {
        ICanvas& canvas = document->Canvas();
        canvas.SetMapping(window, viewport);
        if (format == pfA4_2) {
            const int d = canvas.DeviceToLogicalHeight(geometry.physicalSize.y - geometry.printableSize.y);
            canvas.SetMapping({kWidth, d + kA4Height}, viewport);
            CanvasFont font = canvas.Font();
            font.name = "Helvetica";
            canvas.SetFont(font);
            PrintDashLine(canvas, {0, d / 2 + kHeight}, {kWidth, d / 2 + kHeight}, 1);
            drawNext(canvas, {0, 0});
            if (next < printable.size())
                drawNext(canvas, {0, d + kHeight});
        } else {
            CanvasFont font = canvas.Font();
            font.name = "Helvetica";
            canvas.SetFont(font);
            drawNext(canvas, origin);
            if (format == pfA4_1)
                DrawCropMarks(canvas, origin);
        }
        if (next >= printable.size())
            break;
        document->NewPage();
    }
    document->End();
    return true;
}

} // namespace qx5
