#pragma once

#include "platform/enum_set.h"

#include <QGroupBox>
#include <functional>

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

    /// After every change of the current printer made through the frame.
    std::function<void()> onPrinterChanged;

private:
    void FillPrinters();
    /// The operator picked another printer: it starts from its own defaults.
    void Choose(int index);
    void SelectCurrent();
    void ShowDetails();
    void OpenSettings();

    TPrnInfos info_;
    QComboBox* printers_;
    QGridLayout* grid_;
    QLabel* values_[4];
    QLabel* captions_[4];
    std::vector<std::string> names_;
};

/// The name that the box shows for a printer: without the port that some systems append after " on ".
std::string PrinterBoxName(std::string_view printerName);

} // namespace qx5
