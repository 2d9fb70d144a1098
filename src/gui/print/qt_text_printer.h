#pragma once

#include "common/printing/text_printer.h"
#include "gui/print/windowless_qt.h"
#include "platform/path.h"

namespace qx5 {

/// Prints through Qt, from any thread, one job at a time. Where the program has not started Qt, the first use does.
class QtTextPrinter final : public ITextPrinter {
public:
    /// With a folder, the jobs become its files 1.pdf, 2.pdf and so on, and none reaches a printer.
    explicit QtTextPrinter(Path pdfFolder = {}) : pdfFolder_(std::move(pdfFolder)) {}

    std::vector<std::string> PrinterNames() override;
    std::string DefaultPrinterName() override;
    /// Throws on any other thread than that of the program's windows.
    std::optional<int> ShowPrintDialog(int copies) override;
    void Print(const PrintJob& job) override;

private:
    [[nodiscard]] std::unique_lock<std::mutex> UseQt();

    const Path pdfFolder_;
    std::mutex mutex_;
    std::optional<WindowlessQt> windowlessQt_;
    int pdfCount_ = 0;
};

} // namespace qx5
