#pragma once

#include "common/printing/text_printer.h"
#include "gui/print/windowless_qt.h"
#include "platform/path.h"

class QPrinter;

namespace qx5 {

/// Prints through Qt, from any thread, one job at a time. Where the program has not started Qt, the first use does.
class QtTextPrinter final : public ITextPrinter {
public:
    /// With a folder, the jobs become its files 1.pdf, 2.pdf and so on, and none reaches a printer.
    explicit QtTextPrinter(Path pdfFolder = {}) : pdfFolder_(std::move(pdfFolder)) {}
    /// Ends the windowless Qt only once no other thread is inside a print call.
    ~QtTextPrinter() override;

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
    std::optional<WindowlessQt> windowlessQt_;
    int pdfCount_ = 0;
};

} // namespace qx5
