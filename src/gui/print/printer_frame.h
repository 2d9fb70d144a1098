#pragma once

#include "platform/enum_set.h"

#include <QGroupBox>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;

namespace qx5 {

/// The rows of what the frame tells of the printer.
enum class TPrnInfo { piStatus, piTyp, piOrt, piKommentar };
using TPrnInfos = EnumSet<TPrnInfo>;

/// Chooses the printer of the next print job in a print dialog and shows its state, type, location and comment. It
/// works on the program's current printer: choosing an entry makes that printer current.
class TPrnFrameQX5 final : public QGroupBox {
public:
    explicit TPrnFrameQX5(QWidget* parent = nullptr);

    /// Shows these rows and hides the others.
    void SetInfo(TPrnInfos infos);
    TPrnInfos Info() const { return info_; }
    /// Lists the printers again and shows the current one. Its paper, bin and orientation stay as they were set.
    void Refresh();
    /// Offers a PDF file beside the printers, on every machine, through Qt's PDF output: `askFile` asks for its name
    /// when the entry is chosen (none when the operator cancels).
    void OfferPdfFile(std::function<std::optional<std::string>()> askFile);
    /// Before a print: the PDF file is chosen if the PDF entry is the current one. False when the operator cancels.
    bool ConfirmTarget();

    /// After every change of the current printer made through the frame.
    std::function<void()> onPrinterChanged;

private:
    void FillPrinters();
    /// The operator picked another printer: it starts from its own defaults.
    void Choose(int index);
    void SelectCurrent();
    void ShowDetails();
    void OpenSettings();
    bool PdfEntryCurrent() const;
    bool AskPdfFile();

    TPrnInfos info_;
    QComboBox* printers_;
    QGridLayout* grid_;
    QLabel* values_[4];
    QLabel* captions_[4];
    std::vector<std::string> names_;
    std::function<std::optional<std::string>()> askPdfFile_; ///< empty: no PDF entry
};

/// Says what a real printer needs when the system has none (a tooltip for what prints), empty when it has one.
std::string MissingPrinterHint();

/// The name that the box shows for a printer: without the port that some systems append after " on ".
std::string PrinterBoxName(std::string_view printerName);

} // namespace qx5
