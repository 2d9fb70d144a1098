#pragma once

#include <string>
#include <vector>

namespace qx5 {

/// The font of a printout. A maximum of -1 is no limit.
struct TFontInfo {
    std::string fontName = "Courier New";
    int fontSize = 10;
    int maxLines = -1;
    int maxCharsPerLine = -1;
};

/// Lines of text, which may carry markup such as "$$LINE_2$$", to be printed as one job.
struct PrintJob {
    std::vector<std::string> lines;
    std::string header;
    std::string footer; ///< "#" stands for the page number
    TFontInfo font;
    int copies = 1;
    bool withDialog = false; ///< the user chooses the printer first
};

/// What puts text on paper. The program adds it as a service.
class ITextPrinter {
public:
    virtual ~ITextPrinter() = default;

    /// False when the user cancels the dialog. Throws when printing fails.
    virtual bool Print(const PrintJob& job) = 0;
};

/// Prints with the program's printer, and throws when it has none.
bool PrintStrings(const PrintJob& job);

} // namespace qx5
