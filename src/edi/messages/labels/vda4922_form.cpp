/*
 * Lays out and prints the pages of the form. A table gives each field its title, place and font by
 * number, while the ruled lines come from a separate list, so the two have to be changed together.
 * Print4922 opens one print job for the selected pages, maps the form's units onto the sheet and
 * lets each page draw itself; the drawing then calls back into the field and frame methods here
 * for title height, fonts and lines.
 */
#include "edi/messages/labels/vda4922_form.h"

#include "common/printing/text_printer.h"
#include "common/settings/settings.h"
#include "platform/format.h"

namespace qx5 {
namespace {

// One row of the table below. Rows are found by position, field n in row n - 1, so a row inserted
// in the middle would shift all fields after it.
struct Layout {
    const char* title;
    // In form units, counted from the top left corner of the frame; a negative x lies to the left
    // of it.
    int x, y, width, height;
    // The font size, despite its name.
    int value;
    bool newLine;
    bool centred;
    // A text here also turns the field into a barcode, as for fields 62 to 65.
    const char* barcodeID;
};

// clang-format off
const Layout kFields[] = {
    {"1) Versender/Lieferant", 0, 0, 920, 290, 35, true, true, ""},
    {"2) Lieferanten-Nr.", 420, 0, 500, 50, 25, false, false, ""},
    {"3) Speditionsauftrags-Nr.", 920, 0, 920, 130, 25, false, false, ""},
    {"4) Nr. Versender beim Versand-Spediteur", 920, 130, 920, 50, 25, false, false, ""},
    {"5) Beladestelle", 0, 290, 920, 90, 25, true, false, ""},
    {"6) Datum", 920, 290, 380, 90, 25, true, false, ""},
    {"7) Relations-Nr.", 1300, 290, 400, 90, 25, true, false, ""},
    {"8) Sendungsnummer", 0, 380, 920, 50, 25, false, false, ""},
    {"9) Versandspediteur", 920, 380, 920, 270, 35, true, true, ""},
    {"10) Spediteur-Nr.", 1300, 380, 540, 50, 25, false, false, ""},
    {"11) Empfänger", 0, 430, 920, 220, 35, true, true, ""},
    {"12) Kunden-Nr.", 420, 430, 500, 50, 25, false, false, ""},
    {"13) Bordero-/Ladeliste-Nr.", 920, 640, 920, 50, 25, false, false, ""},
    {"14) Anliefer-/Abladestelle  ", 0, 690, 920, 250, 35, false, false, ""},
    {"15) Versendervermerk für den Versandspediteur", 920, 690, 920, 170, 25, true, false, ""},
    {"16) Eintreff-Datum", 920, 860, 460, 80, 25, true, false, ""},
    {"17) Eintreff-Zeit", 1380, 860, 460, 80, 25, true, false, ""},
    {"18) Zeichen und Nr./Lieferschein-Nr.", 0, 940, 480, 450, 25, true, false, ""},
    {"19) Anzahl", 480, 940, 120, 450, 25, true, false, ""},
    {"20) Packmitteltyp", 600, 940, 270, 450, 25, true, false, ""},
    {"21)\rSF", 870, 940, 50, 450, 25, true, false, ""},
    {"22) Inhalt", 920, 940, 560, 450, 25, true, false, ""},
    {"23) Lademittel-\rgewicht kg", 1480, 940, 150, 450, 25, true, false, ""},
    {"24) Bruttogewicht\rkg", 1630, 940, 210, 450, 25, true, false, ""},
    {"25) Summe", 300, 1390, 300, 80, 25, false, false, ""},
    {"26) Rauminhalt cdm/Lademeter", 600, 1390, 450, 80, 25, false, false, ""},
    {"27)", 1480, 1390, 150, 80, 25, true, false, ""},
    {"28)", 1630, 1390, 210, 80, 25, true, false, ""},
    {"29) Gefahrgut-Klassifikation", 0, 1470, 920, 80, 25, true, false, ""},
    {"30) Gefahrgut-Bezeichnung: wenn vorhanden, siehe zusätzl. Vordruck", 920, 1470, 920, 80, 25, true, false, ""},
    {"31) Frankatur", 0, 1550, 480, 120, 25, true, false, ""},
    {"32) Warenwert für SLVS", 480, 1550, 440, 120, 25, true, false, ""},
    {"33) Transportversicherung vom Spediteur\rzu decken mit", 920, 1550, 560, 120, 25, true, false, ""},
    {"34) Versender-Nachname", 1480, 1550, 360, 120, 25, true, false, ""},
    {"35) Anlagen", 0, 1670, 920, 370, 25, true, false, ""},
    {"36) Auftrags-Nr. Kunde", 920, 1670, 590, 40, 25, false, false, ""},
    {"37) Kontierung", 1510, 1670, 330, 40, 25, false, false, ""},
    {"38) Transportmittel-Nr.", 920, 1710, 590, 40, 25, false, false, ""},
    {"39) LKW-Code", 920, 1750, 590, 40, 25, false, false, ""},
    {"40) Versandart", 920, 1790, 590, 40, 25, false, false, ""},
    {"41) Abrechnungs-Schl.", 1510, 1790, 330, 40, 25, false, false, ""},
    {"42) Empfangsbestätigung des Warenempfängers:\robige Sendung vollständig und in ordnungsgemäßem Zustand erhalten.",
     920, 1830, 920, 370, 25, true, false, ""},
    {"43) Übernahmebestätigung des Fahrers:\robige Sendung vollständig und in ordungsgemäßem Zustand übernommen.",
     0, 2000, 920, 160, 25, true, false, ""},
    {"44) Die Sendung enthält", 920, 2200, 610, 120, 25, false, false, ""},
    {"45) Es gelten die Allgemeinen Deutschen Spediteurbedingungen (ADSp).\rGerichtsstand ist der Firmensitz des "
     "Versandspediteurs.", 0, 2200, 920, 120, 25, false, false, ""},
    {"46)", 1530, 2200, 310, 115, 20, false, false, ""},
    {"SPEDITIONSAUFTRAG", 950, 190, 600, 80, 25, false, false, ""},
    {"Telefon", 920, 600, 380, 40, 25, false, false, ""},
    {"Telefax", 1300, 600, 380, 40, 25, false, false, ""},
    {"Summen", 1330, 1390, 150, 80, 25, false, false, ""},
    {"Datum", 50, 2160, 200, 40, 25, false, false, ""},
    {"Uhrzeit", 340, 2160, 200, 40, 25, false, false, ""},
    {"Unterschrift", 590, 2160, 200, 40, 25, false, false, ""},
    {"Firmenstempel/Unterschrift", 960, 2160, 500, 40, 25, false, false, ""},
    {"davon getauscht", 1250, 2200, 250, 40, 25, false, false, ""},
    {"Euro-Flach-Pal. (FP)", 980, 2240, 300, 40, 25, false, false, ""},
    {"Euro-Gitter-Pal. (GP)", 980, 2280, 300, 40, 25, false, false, ""},
    {"Euro-Flach-Pal. (FP)", 1300, 2240, 230, 40, 25, false, false, ""},
    {"Euro-Gitter-Pal. (GP)", 1300, 2280, 230, 40, 25, false, false, ""},
    {"(Platz für Barcodefelder)", 780, 2320, 280, 40, 25, false, false, ""},
    {"VDA 4922 08.98 250.75.1 - Vordruck entspricht VDA-Empfehlung 4922 Vers. 2, Ausgabe August 1998 / DIN 5018",
     -30, 2740, 30, 1190, 25, false, false, ""},
    {"(02) Lieferanten-Nr.", 30, 2350, 900, 180, 25, true, false, "V"},
    {"(08) Sendungs-Nr.", 940, 2350, 900, 180, 25, true, false, "2S"},
    {"(10) Spediteur-Nrummer", 30, 2550, 900, 180, 25, true, false, "4V"},
    {"(13) Bordero-Nummer", 940, 2550, 900, 180, 25, true, false, "3K"},
    {"", 0, 690, 920, 250, 35, true, true, ""},
};
// clang-format on

struct FrameLine {
    int x1, y1, x2, y2;
};

// The coordinates repeat the edges of the field table: the line at y 690, for example, is the top
// of fields 14 and 15. A field that is moved needs its line moved here too.
std::vector<FrameLine> FrameLines() {
    std::vector<FrameLine> lines{{0, 0, 1840, 0},         {1840, 0, 1840, 2740},    {0, 0, 0, 2740},
                                 {0, 2740, 1840, 2740},   {920, 180, 1840, 180},    {0, 430, 920, 430},
                                 {920, 1830, 1840, 1830}, {0, 2000, 920, 2000},     {920, 0, 920, 1390},
                                 {920, 1670, 920, 2320},  {1530, 2200, 1530, 2320}, {1630, 250, 1840, 250},
                                 {1630, 330, 1840, 330}};
    for (const int y : {690, 940, 1390, 1470, 1550, 1670, 2200, 2320})
        lines.push_back({0, y, 1840, y});
    // These separate the columns of fields 18 to 24. The edge at x 920 is absent because the long
    // line from y 0 to 1390 above already draws it.
    for (const int x : {480, 600, 870, 1480, 1630})
        lines.push_back({x, 940, x, 1390});
    // With the outer border at x 1840 these make three cells, each 70 units wide, between y 250
    // and 330.
    for (const int x : {1630, 1700, 1770})
        lines.push_back({x, 250, x, 330});
    return lines;
}

// The logical page has to hold the frame and its margins: from an origin of 200, 100 the frame of
// 1840 x 2740 ends at 2040, 2840, inside 2100 x 2960.
constexpr int kPageWidth = 2100;
constexpr int kPageHeight = 2960;

} // namespace

TVDA4922Field::TVDA4922Field(int index, int) : TPrintField(index, 0) {
    // A label accepts more field numbers than the table has rows, so the number is clamped to stay
    // inside it: 70 would take the layout of field 66, and 0 that of field 1.
    const Layout& layout = kFields[std::clamp(index, 1, 66) - 1];
    title = layout.title;
    // Only this title can be extended by a setting; the addition starts on a line of its own.
    if (index == 43)
        if (const std::string more = Settings().GetGlobalDef("EDI|VDA|4922|AdditionalTitle43", std::string());
            !more.empty())
            title += "\r" + more;
    offset = {layout.x, layout.y};
    size = {layout.width, layout.height};
    SetFontSize(layout.value);
    newLine = layout.newLine;
    vCenter = layout.centred;
    // The imprint stands outside the frame, in the strip from x -30 to 0.
    verticalText = index == 61;
    barcodeOnly = false;
    SetBarcodeID(layout.barcodeID);
    SetBarcode(*layout.barcodeID != '\0');
}

int TVDA4922Field::TitleHeight() const {
    // The form's heading, field 47, and the vertical imprint, field 61, need other heights than
    // the ordinary titles.
    return Idx() == 47 ? 50 : Idx() == 61 ? 15 : 20;
}

void TVDA4922Field::BeforeTitle(ICanvas& canvas) {
    // Takes the canvas font as it is and clears only bold, which the value of field 46 may have
    // left switched on.
    CanvasFont font = canvas.Font();
    font.bold = false;
    canvas.SetFont(font);
}

void TVDA4922Field::BeforeValue(ICanvas& canvas, CanvasRect& rect) {
    CanvasFont font = canvas.Font();
    font.bold = Idx() == 46;
    canvas.SetFont(font);
    // The titles of these three columns take two lines, and their first entry comes without the
    // leading break that the other columns get. The 10 units bring their rows into line with the
    // neighbours.
    if (Idx() == 21 || Idx() == 23 || Idx() == 24)
        rect.top += 10;
    else if (Idx() == 46)
        rect.top += 5;
}

// The base class gets a factory, so that fields created later by number also receive their layout
// from the table.
TVDA4922::TVDA4922(TVDA4922* parent)
    : TPrintLabel(parent, kMaxFields,
                  [](int index, int language) { return std::make_unique<TVDA4922Field>(index, language); }) {}

void TVDA4922::PrintFrame(ICanvas& canvas) const {
    const auto [x, y] = Offset();
    // The lines are stored relative to the frame: with an offset of 200, 100 the line at y 690
    // runs from 200, 790 to 2040, 790.
    for (const auto& [x1, y1, x2, y2] : FrameLines())
        PrintLine(canvas, {x + x1, y + y1}, {x + x2, y + y2}, 1);
}

bool Print4922(const std::vector<TVDA4922*>& pages, const LabelProgress& progress) {
    std::vector<TVDA4922*> printed;
    // The selection is made before the printer is touched, both to detect an empty job and to know
    // which page comes first.
    std::ranges::copy_if(pages, std::back_inserter(printed), [](const TVDA4922* page) { return page->Print(); });
    if (printed.empty())
        return false; // a document without pages would be booked as printed
    // Paper and orientation must be selected before the document begins, as its geometry is read
    // right after; printer and bin are kept from the current settings.
    PrinterSettings settings = TextPrinter().Current();
    settings.paper = kPaperA4;
    settings.orientation = TPrinterOrientation::poPortrait;
    TextPrinter().Select(settings);
    const auto document = TextPrinter().BeginDocument(TrEdi("VDA 4922 - Transport label"));
    const PageGeometry geometry = document->Geometry();
    // The unprintable margin already shifts the drawing, so half of it is taken off again: a
    // physical offset of 100, 80 gives an origin of 150, 60.
    const CanvasPoint origin{200 - geometry.physicalOffset.x / 2, 100 - geometry.physicalOffset.y / 2};
    const CanvasPoint viewport{geometry.printableSize.x + geometry.physicalOffset.x,
                               geometry.printableSize.y + geometry.physicalOffset.y};
    // Progress counts the whole list, including pages that are not printed. A base page with two
    // transports reports 0, 1 and 2 of 3, and 3 of 3 after the loop, for two sheets.
    const int total = static_cast<int>(pages.size());
    for (int done = 0; done < total; ++done) {
        if (progress)
            progress(done, total);
        TVDA4922* page = pages[done];
        if (!page->Print())
            continue;
        // The document starts with a page already open. The test is against the first selected
        // page, not the first index, because the list may begin with an unprinted base page.
        if (page != printed.front())
            document->NewPage();
        ICanvas& canvas = document->Canvas();
        // Mapping and font are set again for each page, so nothing depends on what a new page
        // keeps from the one before.
        canvas.SetMapping({kPageWidth, kPageHeight}, viewport);
        CanvasFont font = canvas.Font();
        font.name = "Helvetica";
        canvas.SetFont(font);
        page->Draw(canvas, origin);
    }
    if (progress)
        progress(total, total);
    document->End();
    return true;
}

} // namespace qx5
