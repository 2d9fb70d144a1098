#pragma once

#include "common/printing/canvas.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qx5 {

/// The font of a printout. A maximum of -1 is no limit; with one, the type shrinks until so many lines or characters
/// fit on the page. With the size -1 it also grows to that.
struct TFontInfo {
    std::string fontName = "Courier New";
    int fontSize = 10;
    int maxLines = -1;
    int maxCharsPerLine = -1;
};

/// Lines of text, which may carry the markup of print_markup.h, to be printed as one job.
struct PrintJob {
    std::vector<std::string> lines;
    std::string header;
    std::string footer; ///< "#" stands for the page number
    TFontInfo font;
    int copies = 1;
    bool withDialog = false; ///< the user chooses the printer first
    std::string title;
    bool wordWrap = false;        ///< otherwise a text that is too long for its place is set narrower
    bool implicitColSpan = false; ///< a line's last cell wraps only at the end of the frame, not of its column
    double colSpacing = 0;        ///< between columns, in points
};

enum class TPrinterOrientation { poPortrait, poLandscape };

/// From the number that settings hold.
constexpr TPrinterOrientation ToOrientation(int stored) {
    return stored == 1 ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait;
}

inline constexpr int kPaperA4 = 9;
inline constexpr int kPaperA5 = 11;

/// What the system says of a printer.
struct PrinterDetails {
    std::string state;
    std::string name;
    std::string location;
    std::string comment;
};

/// Where and on what a job is printed. Paper and bin are the codes of Windows drivers; 0 is the printer's own choice.
struct PrinterSettings {
    std::string printerName; ///< one that the system does not have means the default printer
    int paper = 0;
    int bin = 0;
    TPrinterOrientation orientation = TPrinterOrientation::poPortrait;
    /// When set, the job becomes this PDF file in place of reaching a printer, on any machine.
    std::string pdfFile;

    bool operator==(const PrinterSettings&) const = default;
};

/// What puts text on paper. The program adds it as a service. Each thread has a current printer of its own, so
/// automatic printing and the operator do not change each other's.
class ITextPrinter {
public:
    virtual ~ITextPrinter() = default;

    PrinterSettings Current() const;
    void Select(PrinterSettings settings);

    virtual std::vector<std::string> PrinterNames() = 0;
    virtual std::string DefaultPrinterName() = 0;
    /// Lets the user change the current printer and the number of copies, which it gives. None when cancelled.
    virtual std::optional<int> ShowPrintDialog(int copies) = 0;
    /// Prints on the current printer. Throws when that fails.
    virtual void Print(const PrintJob& job) = 0;
    /// Starts a drawn printout on the current printer, with its paper, bin and orientation. Throws when there is no
    /// printer.
    virtual std::unique_ptr<IPrintDocument> BeginDocument(std::string_view title) = 0;
    /// None when the printer cannot be asked.
    virtual std::optional<PrinterDetails> Details(std::string_view printerName) = 0;
    /// Lets the user set up the current printer. False when cancelled.
    virtual bool ShowSetupDialog() = 0;

private:
    mutable std::mutex mutex_;
    std::map<std::thread::id, PrinterSettings> current_;
};

/// The program's printer. Throws when it has none.
ITextPrinter& TextPrinter();

/// Prints with the program's printer. False when the user cancels the dialog.
bool PrintStrings(PrintJob job);

} // namespace qx5
