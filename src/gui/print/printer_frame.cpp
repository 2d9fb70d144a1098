/*
 * Lets the operator pick the printer for the next job and shows its details. The choice itself
 * lives in the settings behind TextPrinter(); the frame holds the list names_, whose positions
 * match the entries of the box, and the PDF entry, when offered, sits one past the last printer.
 * FillPrinters has to run before SelectCurrent, and that before ShowDetails, since each reads what
 * the one before it set. Choose, AskPdfFile and OpenSettings take the operator's changes and, when
 * one succeeds, call onPrinterChanged if it is set.
 */
#include "gui/print/printer_frame.h"

#include "common/printing/text_printer.h"
#include "gui/widgets/qt_text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace qx5 {
namespace {

// The order is shared with captions_, values_ and the arrays in the constructor and ShowDetails:
// index 2 is the location in all of them, so reordering one means reordering the rest.
constexpr TPrnInfo kRows[] = {TPrnInfo::piStatus, TPrnInfo::piTyp, TPrnInfo::piOrt, TPrnInfo::piKommentar};
constexpr int kRowHeight = 20;

/// The hourglass while the printer is asked.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

std::string MissingPrinterHint() {
    try {
        if (!TextPrinter().PrinterNames().empty())
            return {};
    } catch (const Exception&) {
        // A printing service that cannot be asked offers no printer either: the hint says how to set one up.
    }
    return Tr("This machine has no printer: printing from the window goes to a PDF file. For a real printer, set one "
              "up in the system's printing service (CUPS: the desktop's printer settings, or lpadmin), then open this "
              "window again.");
}

std::string PrinterBoxName(std::string_view printerName) {
    // Without " on ", find gives npos and substr keeps the whole name; "Laser on LPT1:" becomes
    // "Laser". The full name stays in names_, and that is the one the printer calls get.
    return std::string(printerName.substr(0, printerName.find(" on ")));
}

TPrnFrameQX5::TPrnFrameQX5(QWidget* parent) : QGroupBox(Q(Tr("Printer")), parent) {
    grid_ = new QGridLayout(this);
    grid_->setColumnMinimumWidth(0, 70);
    grid_->setColumnStretch(1, 1);
    grid_->setColumnMinimumWidth(2, 90);
    grid_->addWidget(new QLabel(Q(Tr("Name"))), 0, 0);
    printers_ = new QComboBox;
    printers_->setObjectName("printers");
    grid_->addWidget(printers_, 0, 1);
    auto* settings = new QPushButton(Q(Tr("Settings")));
    settings->setObjectName("settings");
    grid_->addWidget(settings, 0, 2);
    const char* captions[] = {TrNoop("Status"), TrNoop("Type"), TrNoop("Location"), TrNoop("Comment")};
    for (int row = 0; row < 4; ++row) {
        captions_[row] = new QLabel(Q(Tr(captions[row])));
        values_[row] = new QLabel;
        // Locations and comments come from the printing service, and text that looks like markup
        // has to appear as it is.
        values_[row]->setTextFormat(Qt::PlainText);
        values_[row]->setObjectName(Format("value%d", row).c_str());
        grid_->addWidget(captions_[row], row + 1, 0);
        grid_->addWidget(values_[row], row + 1, 1, 1, 2);
    }
    SetInfo({TPrnInfo::piStatus, TPrnInfo::piTyp, TPrnInfo::piOrt, TPrnInfo::piKommentar});
    // Qt emits activated only when the user picks an entry, so setCurrentIndex in SelectCurrent
    // does not lead back into Choose.
    connect(printers_, &QComboBox::activated, this, [this](int index) { Choose(index); });
    connect(settings, &QPushButton::clicked, this, [this] { OpenSettings(); });
    FillPrinters();
    if (!names_.empty()) {
        SelectCurrent();
        ShowDetails();
    }
}

void TPrnFrameQX5::SetInfo(TPrnInfos infos) {
    for (int row = 0; row < 4; ++row) {
        const bool shown = infos.Contains(kRows[row]);
        captions_[row]->setVisible(shown);
        values_[row]->setVisible(shown);
        // The minimum height has to go as well, or a hidden row would leave a gap of 20 pixels.
        grid_->setRowMinimumHeight(row + 1, shown ? kRowHeight : 0);
    }
    info_ = infos;
}

void TPrnFrameQX5::Refresh() {
    FillPrinters();
    if (printers_->count() == 0)
        return;
    SelectCurrent();
    ShowDetails();
    if (onPrinterChanged)
        onPrinterChanged();
}

void TPrnFrameQX5::FillPrinters() {
    printers_->clear();
    try {
        names_ = TextPrinter().PrinterNames();
    } catch (const Exception&) {
        names_.clear();
    }
    for (const std::string& name : names_)
        printers_->addItem(Q(PrinterBoxName(name)));
    if (askPdfFile_)
        printers_->addItem(Q(Tr("PDF file")));
    printers_->setEnabled(printers_->count() > 0);
    if (names_.empty()) {
        for (QLabel* value : values_)
            value->clear();
        values_[2]->setText(Q(Tr("No Printer available")));
    }
}

void TPrnFrameQX5::OfferPdfFile(std::function<std::optional<std::string>()> askFile) {
    askPdfFile_ = std::move(askFile);
    Refresh();
}

bool TPrnFrameQX5::PdfEntryCurrent() const {
    // With three printers the PDF entry is index 3; without askPdfFile_ there is no such entry.
    return askPdfFile_ && printers_->currentIndex() == static_cast<int>(names_.size());
}

bool TPrnFrameQX5::AskPdfFile() {
    const std::optional<std::string> file = askPdfFile_();
    if (!file || file->empty())
        return false;
    // A fresh settings object drops the printer name, paper and bin of the former target; only the
    // orientation carries over.
    TextPrinter().Select({.orientation = TextPrinter().Current().orientation, .pdfFile = *file});
    ShowDetails();
    if (onPrinterChanged)
        onPrinterChanged();
    return true;
}

bool TPrnFrameQX5::ConfirmTarget() {
    // The order of the tests matters: a printer entry passes at once, a PDF entry with a file
    // already named passes too, and only what is left makes the operator answer a question.
    return !PdfEntryCurrent() || !TextPrinter().Current().pdfFile.empty() || AskPdfFile();
}

void TPrnFrameQX5::SelectCurrent() {
    // With no printers the PDF entry is the only one, so it is selected even before a file has
    // been named.
    if (askPdfFile_ && (names_.empty() || !TextPrinter().Current().pdfFile.empty())) {
        printers_->setCurrentIndex(static_cast<int>(names_.size()));
        return;
    }
    std::string current = TextPrinter().Current().printerName;
    // The current printer may be unset or gone from the list; then the default is shown, and
    // failing that the first entry.
    if (std::ranges::find(names_, current) == names_.end())
        current = TextPrinter().DefaultPrinterName();
    const auto found = std::ranges::find(names_, current);
    printers_->setCurrentIndex(found == names_.end() ? 0 : static_cast<int>(found - names_.begin()));
}

void TPrnFrameQX5::Choose(int index) {
    if (askPdfFile_ && index == static_cast<int>(names_.size())) {
        if (!AskPdfFile())
            SelectCurrent(); // the operator kept what was chosen before
        return;
    }
    if (index < 0 || index >= static_cast<int>(names_.size()))
        return;
    const WaitCursor wait;
    PrinterSettings settings = TextPrinter().Current();
    // Picking the same printer again keeps its paper, bin and orientation; for a different one
    // only the name is filled in.
    if (settings.printerName != names_[index])
        settings = {.printerName = names_[index]};
    TextPrinter().Select(settings);
    ShowDetails();
    if (onPrinterChanged)
        onPrinterChanged();
}

void TPrnFrameQX5::ShowDetails() {
    if (PdfEntryCurrent()) {
        const std::string& file = TextPrinter().Current().pdfFile;
        for (QLabel* value : values_)
            value->clear();
        values_[0]->setText(Q(file.empty() ? Tr("The file is asked for when printing.") : Tr("Ready")));
        values_[1]->setText(Q(Tr("PDF file")));
        values_[2]->setText(Q(file));
        return;
    }
    const int index = printers_->currentIndex();
    if (index < 0 || index >= static_cast<int>(names_.size()))
        return;
    const auto details = TextPrinter().Details(names_[index]);
    if (!details)
        return; // what the frame showed stays
    const std::string* texts[] = {&details->state, &details->name, &details->location, &details->comment};
    for (int row = 0; row < 4; ++row)
        values_[row]->setText(Q(*texts[row]));
}

void TPrnFrameQX5::OpenSettings() {
    if (printers_->count() == 0 || !TextPrinter().ShowSetupDialog())
        return;
    const WaitCursor wait;
    SelectCurrent();
    ShowDetails();
    if (onPrinterChanged)
        onPrinterChanged();
}

} // namespace qx5
