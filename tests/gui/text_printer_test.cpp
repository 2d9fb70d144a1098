/*
 * Prints jobs to PDF files under the test's data root and reads them back with command-line tools:
 * pdftotext for the text, pdfinfo for the page size, pdftoppm and zbarimg for barcodes. The
 * fixture's printer numbers its files in the order of the `Print` calls, so the number handed to
 * `Pages` or `Barcodes` depends on how many jobs the test has printed before. Tests that build a
 * printer without a folder choose the PDF path themselves, through `Select` or the print dialog.
 * Language settings outlast a single print, so tests that change them finish in English.
 */
#include "common/printing/print_markup.h"
#include "common/settings/settings.h"
#include "edi/messages/message_type_list.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/edifact_samples.h"
#include "edi/support/vda_samples.h"
#include "foundation/text.h"
#include "gui/print/qt_text_printer.h"
#include "gui/support/gui_fixture.h"
#include "platform/format.h"
#include "platform/format_settings.h"
#include "platform/scope_exit.h"
#include "platform/stream.h"
#include "support/locations.h"
#include "support/shell.h"
#include "transferlog/analysis/job_excerpt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class TextPrinterTest : public EdiTest {
protected:
    /// The text of each page of the job's PDF.
    std::vector<std::string> Pages(int job) {
        // pdftotext ends every page with a form feed, so two pages arrive as "a\fb\f" and split
        // into "a", "b" and an empty rest. The rest is dropped so that the size of the result is
        // the number of pages.
        auto pages = SplitStrings(ShellOutput(Format("pdftotext -layout %d.pdf -", job), Root()), '\f');
        pages.pop_back();
        return pages;
    }

    std::string Barcodes(int job) {
        // `-singlefile` renders just the first page and names it page.pgm without a page number,
        // which is the name zbarimg is given. The next call overwrites that picture. zbarimg
        // prints one "type:data" line for each symbol, hence the newline in the expected texts.
        return ShellOutput(Format("pdftoppm -r 300 -gray -singlefile %d.pdf page && zbarimg -q --nodbus page.pgm", job),
                           Root());
    }

    // Declared before `printer_`, so the application object that Qt needs for fonts exists before
    // the printer is built.
    QApplication& application_ = TestApplication();
    QtTextPrinter printer_{Root()};
};

TEST_F(TextPrinterTest, TheDeliveryNoteFormHasAPageForEachStopAndAReadableAnnex) {
    CreateVdaTables();
    // The value is the same name that is passed to `Print` below; the annex is expected as the
    // second job.
    Settings().SetSetting("EDI|4912|Annex4912", "Autowerk");
    MemoryStream stream(VdaFile(DeliveryNoteRecords()));
    ASSERT_TRUE(MsgTypList().CreateInstance("4913", 1)->Print(stream, "Autowerk", 0));
    // Printing the message produces jobs in `Printed()`, not PDFs; the loop below turns them into
    // 1.pdf and 2.pdf. The count is asserted because the checks read both files.
    ASSERT_EQ(Printed().size(), 2u);
    for (const PrintJob& job : Printed())
        printer_.Print(job);

    // `-layout` pads the gaps between columns with a varying number of blanks, so the patterns
    // join the cells of a row with " +" instead of fixed spacing.
    EXPECT_THAT(Pages(1),
                ElementsAre(AllOf(ContainsRegex("BLATT +01.01"), ContainsRegex("A-100 +12 +ST +BOLT"),
                                  HasSubstr("WERK 1, HALLE 2"), HasSubstr("FAST FREIGHT"), Not(HasSubstr("$$"))),
                            AllOf(ContainsRegex("BLATT +02.01"), ContainsRegex("B-200 +1.500 +KG")),
                            AllOf(ContainsRegex("BLATT +03.02"), HasSubstr("C-300"), HasSubstr("GUETEPRUEFUNG"))));
    EXPECT_THAT(Pages(2), ElementsAre(AllOf(ContainsRegex("77 +A-100 +1 +1 +PROD000001"), HasSubstr("GESAMT 1"))));
    EXPECT_EQ(Barcodes(2), "CODE-39:123456\n");
}

TEST_F(TextPrinterTest, FramesAndFootersContinueOnTheNextPageWhicheverThreadPrints) {
    PrintJob job{.lines = {"$$FRAME_2[50]$$"}, .header = "Title", .footer = "Page #", .font = {.maxLines = 30}};
    // With `maxLines` at 30, the 31 lines overflow by one: left30 closes page 1 and left31 opens
    // page 2, still beside its right-hand text.
    for (int line = 1; line <= 31; ++line)
        job.lines.push_back(Format("left%d$$-$$$$+B$$$$COLOR_0000FF$$right%d$$-B$$", line, line));
    // Escaping turns the page break into plain text: it must show as "$$NEWPAGE$$" on page 2 and
    // must not start a third page. The last line is not escaped, yet its unknown markup is
    // expected to come out unchanged.
    job.lines.insert(job.lines.end(), {"$$ENDFRAME$$", EscapeMarkup("$$NEWPAGE$$"), "5$$ $$ODD$$"});
    // The job is printed away from the main thread, and joined at once so that 1.pdf is complete
    // before it is read.
    std::jthread([&] { printer_.Print(job); }).join();
    EXPECT_THAT(Pages(1), ElementsAre(AllOf(ContainsRegex("left30 +right30"), HasSubstr("Page 1")),
                                      AllOf(HasSubstr("Title"), ContainsRegex("left31 +right31"), HasSubstr("Page 2"),
                                            HasSubstr("$$NEWPAGE$$"), HasSubstr("5$$ $$ODD$$"))));

    printer_.Select({.paper = 11, .orientation = TPrinterOrientation::poLandscape});
    // The cell left of the tab mark is wrapped within its frame. "beside" has to stay level with
    // the first wrapped line, and "third fourth" continues below it.
    printer_.Print({.lines = {"$$FRAME_0[20]$$", "first second third fourth$$-$$beside"}, .wordWrap = true});
    EXPECT_THAT(Pages(2), ElementsAre(ContainsRegex("second +beside\nthird fourth")));
    // pdfinfo reports points, and 595 x 420 is A5 lying on its side, so the paper and the
    // orientation chosen above both reached the file.
    EXPECT_THAT(ShellOutput("pdfinfo 2.pdf", Root()), HasSubstr("595 x 420"));
}

TEST_F(TextPrinterTest, AJobAndADrawnDocumentBecomeTheChosenPdfFileWithoutAnyPrinter) {
    // The printer of the program, which prints on the system's printers: here a PDF file takes their place.
    QtTextPrinter system;
    system.Select({.orientation = TPrinterOrientation::poLandscape, .pdfFile = (Root() / "message.pdf").native()});
    system.Print({.lines = {"UNH+1+DELFOR:D:96A:UN'"}, .title = "DELFOR"});
    EXPECT_THAT(ShellOutput("pdftotext message.pdf -", Root()), HasSubstr("UNH+1+DELFOR:D:96A:UN'"));
    // A4 is 595 x 842 points upright, so the larger width shows that landscape was applied.
    EXPECT_THAT(ShellOutput("pdfinfo message.pdf", Root()), HasSubstr("842 x 595"));

    system.Select({.pdfFile = (Root() / "label.pdf").native()});
    auto document = system.BeginDocument("VDA 4902");
    // The 210 mm width is about 8.27 inches, or some 4960 dots, which leaves more than 4000 after
    // margins. At a screen's 96 dots an inch it would be below 800, and drawing coordinates meant
    // for a printer would miss the page.
    EXPECT_GT(document->Geometry().printableSize.x, 4000); // A4 at 600 dots an inch
    document->Canvas().TextOut(300, 300, "KLT4314");
    // The document has to be ended before pdftotext opens it, because a PDF gets its closing
    // tables last.
    document->End();
    EXPECT_THAT(ShellOutput("pdftotext label.pdf -", Root()), HasSubstr("KLT4314"));
}

TEST_F(TextPrinterTest, ThePrintDialogOffersAPdfFileOnEveryMachineAndTheJobBecomesIt) {
    // The program's printer, as the window asks for one; on a machine without printers the PDF file is all there is.
    QtTextPrinter system;
    QWidget window;
    window.show();
    std::vector<std::string> offered;
    // `ShowPrintDialog` does not return while the dialog is open, so the dialog is operated from a
    // timer callback inside its event loop. The callback tries again every 10 ms until a print
    // dialog is the active modal widget. It is a `std::function` because it has to hand itself to
    // the timer.
    std::function<void()> choosePdf = [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, choosePdf);
            return;
        }
        // "printers" and "filename" are object names inside Qt's own dialog, not names given by
        // this program. Both lookups may yield null, in which case that step is left out and the
        // dialog is still accepted, so the test ends in a failed check and not in a dialog that
        // stays open.
        auto* printers = dialog->findChild<QComboBox*>("printers");
        for (int i = 0; printers && i < printers->count(); ++i)
            offered.push_back(printers->itemText(i).toStdString());
        // The last entry is taken as the PDF file, after any real printers; with no printers it is
        // also the first.
        if (printers)
            printers->setCurrentIndex(printers->count() - 1);
        if (auto* file = dialog->findChild<QLineEdit*>("filename"))
            file->setText(QString::fromStdString((Root() / "delfor.pdf").native()));
        dialog->accept();
    };
    QTimer::singleShot(0, choosePdf);
    // When this returns, the callback has run, so `offered` is filled and the chosen path can be
    // compared.
    ASSERT_EQ(system.ShowPrintDialog(1), 1);
    EXPECT_THAT(offered, ::testing::Contains(HasSubstr("PDF")));
    EXPECT_EQ(system.Current().pdfFile, (Root() / "delfor.pdf").native());
    system.Print({.lines = {"UNH+A+DELFOR:D:96A:UN'"}, .title = "DELFOR"});
    EXPECT_THAT(ShellOutput("pdftotext delfor.pdf -", Root()), HasSubstr("UNH+A+DELFOR:D:96A:UN'"));
}

TEST_F(TextPrinterTest, AnEdifactPrintoutNamesItsTypeAndIsWordedAndDatedInTheOperatorsLanguage) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    const auto printout = [&](const char* language) {
        SetMessageLanguage(language);
        SetFormatLanguage(language);
        MemoryStream stream(Interchange(DelforMessage("A")));
        // `EXPECT_TRUE` and not `ASSERT_TRUE`, since a fatal assertion returns without a value and
        // this lambda returns a string.
        EXPECT_TRUE(MsgTypList().CreateInstance("DELFOR|96A|")->Print(stream, "", 0));
        printer_.Print(Printed().back());
        // Each call adds one job and prints it, so the number of jobs so far is also the number of
        // the newest PDF: 1 for German, 2 for English.
        const int job = static_cast<int>(Printed().size());
        if (const char* shots = std::getenv("QX5_SCREENSHOTS"))
            ShellOutput(Format("pdftoppm -r 80 -png -singlefile %d.pdf %s/edifact_printout_%s", job, shots, language),
                        Root());
        return JoinStrings(Pages(job), "\f");
    };
    const std::string german = printout("de");
    const std::string english = printout("en");
    // The same message is read in both languages; its date must appear as 15.03.2024 here and as
    // 03/15/2024 in English, with a four-digit year.
    EXPECT_THAT(german, AllOf(ContainsRegex("EDIFACT DELFOR 96A +Datum:15\\.03\\.2024 +Kd\\.-Nr\\.:SENDER +ID:REF1"),
                              ContainsRegex("Datum/Uhrzeit der Erstellung +: 15\\.03\\.2024 10:30:00"),
                              ContainsRegex("Seite 1"), Not(HasSubstr("DELFOR|96A|")), Not(HasSubstr("24.03.15"))));
    // The header's text is the system's own, spelling and all.
    EXPECT_THAT(english, AllOf(ContainsRegex("EDIFACT DELFOR 96A +Date:03/15/2024 +Cuts\\.No\\.:SENDER +ID:REF1"),
                               ContainsRegex("Date/time of message preparation +: 03/15/2024 10:30:00"),
                               Not(HasSubstr("DELFOR|96A|")), Not(HasSubstr("24/03/15"))));
}

// The analyser's excerpt of a job, as its details view shows it: a source path and the lines below it run across the
// page, a local name beside its process id, and each time and short text stays whole on its line.
TEST_F(TextPrinterTest, TheAnalysersExcerptKeepsEachLineWholeInTheColumnsItCovers) {
    using analysis::TDetailRow;
    using enum TDetailRow::Kind;
    BindCatalogues(BuildDir() / "share/qx5/locale");
    SetMessageLanguage("de");
    SetFormatLanguage("de");
    // Restores English on every way out, including an early return from the failed page-count
    // assertion.
    const ScopeExit english([] {
        SetMessageLanguage("en");
        SetFormatLanguage("en");
    });
    const std::string path = "/home/operator/Odette/Out/Bolt & Nut GmbH/LIEFERSCHEIN-4913B-2026-12-31.TXT";
    // One moment serves as print date and as the time of the rows, so a single search text finds
    // all of its appearances.
    const DateTime at = DateTime::From({2026, 12, 31, 23, 39, 0});
    const std::string time = analysis::DisplayTime(at);
    const TDetailRow linked{.caption = time, .event = "Verbindung aufgebaut", .id = "5000000002:5000000001"};
    const std::vector<TDetailRow> rows{
        {.kind = Header,
         .caption = "Quelle",
         .children = {{.kind = Line, .caption = path, .span = 3},
                      {.kind = Line, .caption = "Verarbeitungsdatum: " + time, .span = 3},
                      {.kind = Line, .caption = "Interne ID: 3", .span = 3}}},
        {.kind = Header, .caption = "Aktionen", .children = {{.caption = time, .event = "PrintEDI=success"}}},
        {.kind = Header,
         .caption = "Übertragene Dateien: 1",
         .span = 3,
         .children = {{.caption = "Lokaler Name: " + path,
                       .id = "5000000009",
                       .span = 2,
                       .children = {{.kind = Line, .caption = "Eingehend: Erfolgreich", .span = 3}}}}},
        {.kind = Header,
         .caption = "Protokoll",
         .span = 3,
         .children = {{.caption = time,
                       .event = "OdetteJob\r\nDatei LS4913B.TXT an Bolt & Nut GmbH gesendet",
                       .id = "5000000001",
                       .children = {{.caption = time, .children = {linked}}}}}}};
    printer_.Print(analysis::ExcerptPrintJob(rows, at));
    if (const char* shots = std::getenv("QX5_SCREENSHOTS"))
        ShellOutput(Format("pdftoppm -r 80 -png -singlefile 1.pdf %s/analyser_excerpt_printout", shots), Root());
    const std::vector<std::string> pages = Pages(1);
    ASSERT_EQ(pages.size(), 1u);
    const std::string& page = pages[0];
    // The event of the OdetteJob row has two lines; its first line must share a printed line with
    // the time and the id.
    EXPECT_THAT(page,
                AllOf(HasSubstr(path), HasSubstr("Verarbeitungsdatum: " + time), HasSubstr("Interne ID: 3"),
                      ContainsRegex("Lokaler Name: .*LIEFERSCHEIN-4913B-2026-12-31\\.TXT +5000000009"),
                      ContainsRegex(time + " +PrintEDI=success"), ContainsRegex(time + " +OdetteJob +5000000001"),
                      ContainsRegex(time + " +Verbindung aufgebaut +5000000002:5000000001"), Not(HasSubstr("$$"))));
    // Each time stands whole: the print date, the processing date and four in the first column.
    std::size_t times = 0;
    for (std::size_t found = page.find(time); found != std::string::npos; found = page.find(time, found + 1))
        ++times;
    // The four are the PrintEDI row, the OdetteJob row, its child without an event, and the linked
    // row below that. A time broken across lines would not be found and would lower the count.
    EXPECT_EQ(times, 6u) << page;
}

TEST_F(TextPrinterTest, EveryCharacterOfCode39IsReadBack) {
    // Together the texts hold the 43 data characters of Code 39: 21 from "0" to "K", then 15
    // letters and 7 signs, the blank included. They go in as arguments of `Format`, so the "%" is
    // not taken for a placeholder.
    for (int job = 0; const char* text : {"0123456789ABCDEFGHIJK", "LMNOPQRSTUVWXYZ-. $/+%"}) {
        printer_.Print({.lines = {Format("$$BARCODE_3[%s]$$", text)}});
        EXPECT_EQ(Barcodes(++job), Format("CODE-39:%s\n", text));
    }
    // The asterisk is the start and stop sign of Code 39 and cannot be data, so the job is
    // refused.
    EXPECT_THROW(printer_.Print({.lines = {"$$BARCODE_3[*]$$"}}), EConvertError);
}

} // namespace
} // namespace qx5::test
