#include "gui/print/qt_text_printer.h"

#include "gui/print/page_painter.h"
#include "gui/widgets/qt_text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>

namespace qx5 {
namespace {

constexpr std::pair<int, QPrinter::PaperSource> kBins[] = {
    {1, QPrinter::Upper},       {2, QPrinter::Lower},          {3, QPrinter::Middle},         {4, QPrinter::Manual},
    {5, QPrinter::Envelope},    {6, QPrinter::EnvelopeManual}, {7, QPrinter::Auto},           {8, QPrinter::Tractor},
    {9, QPrinter::SmallFormat}, {10, QPrinter::LargeFormat},   {11, QPrinter::LargeCapacity}, {14, QPrinter::Cassette},
    {15, QPrinter::FormSource}};

/// Null when the system has no printer.
QPrinterInfo FindPrinter(const std::string& name) {
    if (QPrinterInfo named = QPrinterInfo::printerInfo(Q(name)); !named.isNull())
        return named;
    if (QPrinterInfo preferred = QPrinterInfo::defaultPrinter(); !preferred.isNull())
        return preferred;
    return QPrinterInfo::printerInfo(QPrinterInfo::availablePrinterNames().value(0));
}

void Apply(QPrinter& printer, const PrinterSettings& settings, int copies) {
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
    for (const auto& [code, source] : kBins)
        if (source == printer.paperSource())
            settings.bin = code;
    if (printer.pageLayout().orientation() == QPageLayout::Landscape)
        settings.orientation = TPrinterOrientation::poLandscape;
    return settings;
}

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
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || application->thread() != QThread::currentThread())
        throw Exception(TrCommon("The print dialog needs a window."));
    QPrinter printer(FindPrinter(Current().printerName), QPrinter::HighResolution);
    Apply(printer, Current(), copies);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    Select(SettingsOf(printer));
    return printer.copyCount();
}

void QtTextPrinter::Print(const PrintJob& job) {
    const auto lock = UseQt();
    const PrinterSettings settings = Current();
    const QPrinterInfo target = pdfFolder_.empty() ? FindPrinter(settings.printerName) : QPrinterInfo();
    if (pdfFolder_.empty() && target.isNull())
        throw Exception(TrCommon("No printer is available."));
    QPrinter printer(target, QPrinter::HighResolution);
    if (!pdfFolder_.empty()) {
        printer.setOutputFileName(Q(pdfFolder_ / Format("%d.pdf", ++pdfCount_)));
        printer.setPageSize(QPageSize(QPageSize::A4));
    }
    Apply(printer, settings, job.copies);
    printer.setDocName(Q(job.title));
    printer.setFullPage(true);
    if (!PaintPages(printer, job) || printer.printerState() == QPrinter::Error)
        throw Exception(Format(TrCommon("Printing on \"%s\" has failed."), printer.printerName().toStdString()));
}

std::unique_lock<std::mutex> QtTextPrinter::UseQt() {
    std::unique_lock lock(mutex_);
    if (!QCoreApplication::instance())
        windowlessQt_.emplace();
    return lock;
}

} // namespace qx5
