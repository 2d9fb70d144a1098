/*
 * Prints jobs and page-by-page documents through Qt, lists printers and runs the print and setup
 * dialogs. Apply copies the stored settings to a QPrinter and SettingsOf reads them back after a
 * dialog; MakePrinter decides between a real printer and a PDF file for both kinds of job.
 * Printing and queries hold the mutex from UseQt, while the dialogs instead insist on the
 * application's own thread. The mutex is not recursive, so a thread with an open document has to
 * destroy it before it prints or queries again.
 */
#include "gui/print/qt_text_printer.h"

#include "gui/print/page_painter.h"
#include "gui/print/qt_canvas.h"
#include "gui/widgets/qt_text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>

namespace qx5 {
namespace {

// Read in both directions, by Apply and by SettingsOf. A code that is not listed leaves the
// printer's own source, and a source that is not listed leaves the bin at its default.
constexpr std::pair<int, QPrinter::PaperSource> kBins[] = {
    {1, QPrinter::Upper},       {2, QPrinter::Lower},          {3, QPrinter::Middle},         {4, QPrinter::Manual},
    {5, QPrinter::Envelope},    {6, QPrinter::EnvelopeManual}, {7, QPrinter::Auto},           {8, QPrinter::Tractor},
    {9, QPrinter::SmallFormat}, {10, QPrinter::LargeFormat},   {11, QPrinter::LargeCapacity}, {14, QPrinter::Cassette},
    {15, QPrinter::FormSource}};

/// Null when the system has no printer.
QPrinterInfo FindPrinter(const std::string& name) {
    if (QPrinterInfo named = QPrinterInfo::printerInfo(Q(name)); !named.isNull())
        return named;
    // A name that no longer exists falls back to the system's default and then to the first
    // printer listed, instead of failing.
    if (QPrinterInfo preferred = QPrinterInfo::defaultPrinter(); !preferred.isNull())
        return preferred;
    return QPrinterInfo::printerInfo(QPrinterInfo::availablePrinterNames().value(0));
}

void Apply(QPrinter& printer, const PrinterSettings& settings, int copies) {
    // An unknown paper number maps to Custom, and the printer then keeps the page size it already
    // has.
    if (const QPageSize::PageSizeId paper = QPageSize::id(settings.paper); paper != QPageSize::Custom)
        printer.setPageSize(QPageSize(paper));
    for (const auto& [code, source] : kBins)
        if (code == settings.bin)
            printer.setPaperSource(source);
    const bool isLandscape = settings.orientation == TPrinterOrientation::poLandscape;
    printer.setPageOrientation(isLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(std::max(copies, 1));
}

PrinterSettings SettingsOf(const QPrinter& printer) {
    PrinterSettings settings{.printerName = printer.printerName().toStdString(),
                             .paper = printer.pageLayout().pageSize().windowsId()};
    // Qt's print dialog offers its PDF output beside the system's printers.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        settings = {.paper = settings.paper, .pdfFile = printer.outputFileName().toStdString()};
    // Has to follow the PDF case, which replaces the whole settings object: a bin or orientation
    // read earlier would be lost.
    for (const auto& [code, source] : kBins)
        if (source == printer.paperSource())
            settings.bin = code;
    if (printer.pageLayout().orientation() == QPageLayout::Landscape)
        settings.orientation = TPrinterOrientation::poLandscape;
    return settings;
}

void CheckWindowThread() {
    // The cast gives null without an application object and also for one that is only a
    // QGuiApplication, which cannot show widgets.
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || application->thread() != QThread::currentThread())
        throw Exception(TrCommon("The print dialog needs a window."));
}

// Converts device pixels to the canvas's 600 dpi units: 9920 pixels at 1200 dpi become 4960. The
// cast to double keeps the division from cutting off the fraction.
CanvasPoint At600(QPoint pixels, int resolution) {
    return {static_cast<int>(std::lround(pixels.x() * double(kDeviceDpi) / resolution)),
            static_cast<int>(std::lround(pixels.y() * double(kDeviceDpi) / resolution))};
}

std::string StateText(QPrinter::PrinterState state, bool isDefault) {
    std::string text = isDefault ? TrCommon("Default printer; ") : std::string();
    switch (state) {
    case QPrinter::Idle: return text + TrCommon("Ready");
    case QPrinter::Active: return text + TrCommon("Printing");
    case QPrinter::Aborted: return text + TrCommon("Aborted");
    case QPrinter::Error: return text + TrCommon("Error");
    }
    return text;
}

/// Draws on a printer that it holds, with the lock on Qt's print system.
class QtPrintDocument final : public IPrintDocument {
public:
    QtPrintDocument(std::unique_lock<std::mutex> lock, std::unique_ptr<QPrinter> printer)
        : lock_(std::move(lock)), printer_(std::move(printer)) {
        // If this throws, the destructor of the class does not run, but the members already built
        // are destroyed, so the printer and the lock are released.
        if (!painter_.begin(printer_.get()))
            throw Exception(Format(TrCommon("Printing on \"%s\" has failed."), printer_->printerName().toStdString()));
        canvas_.emplace(painter_, double(printer_->resolution()) / kDeviceDpi);
    }

    ~QtPrintDocument() override {
        // Still active means that the document was not ended, for example because drawing threw.
        // The job is aborted before the painter ends, since ending it first would complete the
        // output.
        if (painter_.isActive()) {
            printer_->abort();
            painter_.end();
        }
    }

    PageGeometry Geometry() const override {
        const QPageLayout layout = printer_->pageLayout();
        const int resolution = printer_->resolution();
        const QRect full = layout.fullRectPixels(resolution);
        const QRect paint = layout.paintRectPixels(resolution);
        return {.physicalSize = At600({full.width(), full.height()}, resolution),
                .printableSize = At600({paint.width(), paint.height()}, resolution),
                .physicalOffset = At600(paint.topLeft(), resolution)};
    }

    ICanvas& Canvas() override { return *canvas_; }

    void NewPage() override {
        if (!printer_->newPage())
            Fail();
    }

    void End() override {
        if (!painter_.end() || printer_->printerState() == QPrinter::Error)
            Fail();
    }

private:
    [[noreturn]] void Fail() const {
        throw Exception(Format(TrCommon("Printing on \"%s\" has failed."), printer_->printerName().toStdString()));
    }

    // Members are destroyed in reverse order: the canvas first, then the painter, then its device,
    // and the lock last. Moving lock_ down would open the print system to other threads while the
    // printer is still closing.
    std::unique_lock<std::mutex> lock_;
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    std::optional<QtCanvas> canvas_;
};

} // namespace

std::vector<std::string> QtTextPrinter::PrinterNames() {
    const auto lock = UseQt();
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(name.toStdString());
    return names;
}

std::string QtTextPrinter::DefaultPrinterName() {
    const auto lock = UseQt();
    return FindPrinter({}).printerName().toStdString();
}

std::optional<int> QtTextPrinter::ShowPrintDialog(int copies) {
    CheckWindowThread();
    QPrinter printer(FindPrinter(Current().printerName), QPrinter::HighResolution);
    Apply(printer, Current(), copies);
    if (!Current().pdfFile.empty())
        printer.setOutputFileName(Q(Current().pdfFile));
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    // Its PDF output is what a machine without printers prints to, so it stays among the choices.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    Select(SettingsOf(printer));
    return printer.copyCount();
}

void QtTextPrinter::Print(const PrintJob& job) {
    const auto lock = UseQt();
    const auto owned = MakePrinter(job.copies);
    QPrinter& printer = *owned;
    printer.setDocName(Q(job.title));
    // Puts the origin at the corner of the sheet; BeginDocument passes false and so starts at the
    // corner of the printable area.
    printer.setFullPage(true);
    if (!PaintPages(printer, job) || printer.printerState() == QPrinter::Error)
        throw Exception(Format(TrCommon("Printing on \"%s\" has failed."), printer.printerName().toStdString()));
}

std::unique_ptr<IPrintDocument> QtTextPrinter::BeginDocument(std::string_view title) {
    auto lock = UseQt();
    auto printer = MakePrinter(1);
    printer->setDocName(Q(std::string(title)));
    printer->setFullPage(false);
    return std::make_unique<QtPrintDocument>(std::move(lock), std::move(printer));
}

// The folder wins over a PDF file in the settings, and either one skips the search for a printer,
// so a missing printer is an error only for real printing. The caller has to hold the lock, as
// pdfCount_ is changed here.
std::unique_ptr<QPrinter> QtTextPrinter::MakePrinter(int copies) {
    const PrinterSettings settings = Current();
    const bool toFile = !pdfFolder_.empty() || !settings.pdfFile.empty();
    const QPrinterInfo target = toFile ? QPrinterInfo() : FindPrinter(settings.printerName);
    if (!toFile && target.isNull())
        throw Exception(TrCommon("No printer is available."));
    auto printer = std::make_unique<QPrinter>(target, QPrinter::HighResolution);
    if (!pdfFolder_.empty()) {
        // Each printer made takes a number, for a document from BeginDocument as well as for a
        // job, and a job that fails later does not give it back.
        printer->setOutputFileName(Q(pdfFolder_ / Format("%d.pdf", ++pdfCount_)));
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageMargins(QMarginsF(0, 0, 0, 0));
    } else if (toFile) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(Q(settings.pdfFile));
        printer->setPageSize(QPageSize(QPageSize::A4));
    }
    // Comes after the A4 default, so that a known paper in the settings replaces it; the other way
    // round A4 would win each time.
    Apply(*printer, settings, copies);
    return printer;
}

std::optional<PrinterDetails> QtTextPrinter::Details(std::string_view printerName) {
    const auto lock = UseQt();
    // Looked up directly and not with FindPrinter, whose fallback would describe a different
    // printer under this name.
    const QPrinterInfo info = QPrinterInfo::printerInfo(Q(std::string(printerName)));
    if (info.isNull())
        return std::nullopt;
    return PrinterDetails{.state = StateText(info.state(), info.isDefault()),
                          .name = info.makeAndModel().isEmpty() ? info.printerName().toStdString()
                                                                : info.makeAndModel().toStdString(),
                          .location = info.location().toStdString(),
                          .comment = info.description().toStdString()};
}

bool QtTextPrinter::ShowSetupDialog() {
    CheckWindowThread();
    QPrinter printer(FindPrinter(Current().printerName), QPrinter::HighResolution);
    Apply(printer, Current(), 1);
    QPageSetupDialog dialog(&printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    PrinterSettings chosen = SettingsOf(printer);
    chosen.pdfFile = Current().pdfFile; // the page is set up for the same output
    Select(std::move(chosen));
    return true;
}

std::unique_lock<std::mutex> QtTextPrinter::UseQt() {
    // A QGuiApplication is enough here, unlike for the dialogs, since printing itself opens no
    // window.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::logic_error("printing needs Qt's application object, made on the main thread");
    return std::unique_lock(mutex_);
}

} // namespace qx5
