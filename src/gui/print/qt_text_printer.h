#pragma once

#include "common/printing/text_printer.h"
#include "platform/path.h"

class QPrinter;

namespace qx5 {

/// Prints through Qt, from any thread, one job at a time. The program makes Qt's application object on its main thread
/// first: a `QApplication` for windows, or else a `WindowlessQt`.
class QtTextPrinter final : public ITextPrinter {
public:
    /// With a folder, the jobs become its files 1.pdf, 2.pdf and so on, and none reaches a printer.
    explicit QtTextPrinter(Path pdfFolder = {}) : pdfFolder_(std::move(pdfFolder)) {}

    std::vector<std::string> PrinterNames() override;
    std::string DefaultPrinterName() override;
    /// Throws on any other thread than that of the program's windows.
    std::optional<int> ShowPrintDialog(int copies) override;
    void Print(const PrintJob& job) override;
    /// Holds the printer for other jobs until the document ends.
    std::unique_ptr<IPrintDocument> BeginDocument(std::string_view title) override;
    std::optional<PrinterDetails> Details(std::string_view printerName) override;
    /// Throws on any other thread than that of the program's windows.
    bool ShowSetupDialog() override;

private:
    [[nodiscard]] std::unique_lock<std::mutex> UseQt();
    /// The printer for a job with the current settings, or one writing the next PDF file.
    std::unique_ptr<QPrinter> MakePrinter(int copies);

    const Path pdfFolder_;
    std::mutex mutex_;
    int pdfCount_ = 0;
};

} // namespace qx5
