/*
 * Builds the two-page form for an ENGPART package and moves values between its widgets and a
 * TEngpartSelection. Start loads the selection and fills the lists; after that a choice in a
 * department, receiver or file list runs a handler. The handlers first write the screen back to
 * the current file, then change the selection or the current file, and then refill what depends on
 * it. CopyFileInfo does both directions of that exchange for the file that currFile_ points to,
 * and does nothing while that is -1. Finish takes the screen one last time before the selection
 * builds the package.
 */
#include "gui/engdat/select_engpart_frame.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

using enum EngFileInfo;

// Ties a description member to its caption. The caption is stored untranslated and goes through Tr
// when the page is built.
struct EditRow {
    EngFileInfo member;
    const char* caption;
};

/// The description edits of the files page, in the order of the page.
constexpr EditRow kEditRows[] = {
    {PurpKlar, TrNoop("Purpose; 9908")},
    {Abt, TrNoop("Item Engineering Department; 3412")},
    {Descr1, TrNoop("Description; 4894")},
    {PurpCod, TrNoop("Purpose, ODDC 79; 9909")},
    {DNCode, TrNoop("Drawing Company, ODDC 51; 3894")},
    {DTyCod, TrNoop("Drawing type, ODDC 52; 7836")},
    {DNumber, TrNoop("Drawing No.; 1809")},
    {DSize, TrNoop("Drawing size, ODDC 53; 1810")},
    {DDescr1, TrNoop("Drawing description; 1808")},
    {DRevNum, TrNoop("Design revision No.; 7860")},
    {DChaNum, TrNoop("Engineering Change No.; 1376")},
    {DDate, TrNoop("Drawing date, ODDC 2; 2001")},
};

// Refills without signals, because clear and the first addItem move the current index and would
// run the change handlers on a half-filled box. Afterwards the first name is current, or none (-1)
// if `names` is empty.
void Fill(QComboBox& box, const std::vector<std::string>& names) {
    const QSignalBlocker quiet(&box);
    box.clear();
    for (const std::string& name : names)
        box.addItem(Q(name));
}

void Fill(QListWidget& list, const std::vector<std::string>& names) {
    const QSignalBlocker quiet(&list);
    list.clear();
    for (const std::string& name : names)
        list.addItem(Q(name));
    // Unlike a combo box, a list widget does not make its first item current by itself. The change
    // is silent here too, so callers must refresh whatever depends on the row.
    if (list.count() > 0)
        list.setCurrentRow(0);
}

/// A side of the exchange: its department choice over its end receivers.
QGroupBox* SideBox(const std::string& caption, QComboBox& department, QListWidget& receivers) {
    // The choices are created by the frame without a parent; adding them to this layout hands them
    // to the box.
    auto* box = new QGroupBox(Q(caption));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new QLabel(Q(Tr("Department"))));
    layout->addWidget(&department);
    layout->addWidget(new QLabel(Q(Tr("Final recipient"))));
    layout->addWidget(&receivers, 1);
    return box;
}

} // namespace

TFrSelectEngpart::TFrSelectEngpart(QWidget* parent)
    : QWidget(parent), pages_(new QTabWidget), absFachAbt_(new QComboBox), absEndEmpf_(new QListWidget),
      empFachAbt_(new QComboBox), empEndEmpf_(new QListWidget),
      label9_(new QLabel(Q(Tr("Free characters ENGDAT file name")))), editFileCode_(new QLineEdit),
      files_(new QListWidget), dateiname_(new QLabel(Q(Tr("File name")))), comboFormat_(new QComboBox),
      comboCAD_(new QComboBox), comboKompr_(new QComboBox),
      buttonAll_(new QPushButton(Q(Tr("Use as default for all files")))) {
    editFileCode_->setMaxLength(5);
    editFileCode_->setMaximumWidth(editFileCode_->fontMetrics().horizontalAdvance(QString(8, 'W')));
    // Plain text, so that a file name with markup characters is shown as it is and not rendered as
    // rich text.
    dateiname_->setTextFormat(Qt::PlainText);
    pages_->addTab(BuildSenderRecipientPage(), Q(Tr("Sender / Recipient")));
    pages_->addTab(BuildFilesPage(), Q(Tr("Files")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    // In these four handlers the screen is stored before the selection changes. CopyFileInfo turns
    // combo indexes into names through the selection's current lists: format index 2 picked from
    // the old list would otherwise be stored as entry 2 of the new one.
    connect(absFachAbt_, &QComboBox::currentIndexChanged, this, [this](int index) {
        CopyFileInfo(false);
        selection_.ChangeAbsFach(index);
        ShowOwnReceivers();
    });
    connect(absEndEmpf_, &QListWidget::currentRowChanged, this, [this](int row) {
        CopyFileInfo(false);
        selection_.ClickEEAbs(row);
        ShowFormats();
    });
    connect(empFachAbt_, &QComboBox::currentIndexChanged, this, [this](int index) {
        CopyFileInfo(false);
        selection_.ChangeEmpFach(index);
        ShowPartnerReceivers();
    });
    // Storing first matters for the compression as well: its method name is read from the
    // selection, so after ChangeEmpfEE the old choice would be stored with the new location's
    // method.
    connect(empEndEmpf_, &QListWidget::currentRowChanged, this, [this](int row) {
        CopyFileInfo(false);
        selection_.ChangeEmpfEE(row);
        ShowPartnerLocation();
    });
    connect(files_, &QListWidget::currentRowChanged, this, [this](int row) { ClickFilename(row); });
    connect(buttonAll_, &QPushButton::clicked, this, [this] {
        // Brings the unsaved edits of the shown file into its description before that is used as
        // the default.
        CopyFileInfo(false);
        selection_.UseAsDefaultForAll(static_cast<std::size_t>(currFile_));
    });
}

QWidget* TFrSelectEngpart::BuildSenderRecipientPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->addWidget(SideBox(Tr("Sender"), *absFachAbt_, *absEndEmpf_), 0, 0);
    grid->addWidget(SideBox(Tr("Recipient"), *empFachAbt_, *empEndEmpf_), 0, 1);
    auto* code = new QHBoxLayout;
    code->addWidget(label9_);
    code->addWidget(editFileCode_);
    code->addStretch();
    grid->addLayout(code, 1, 0, 1, 2);
    return page;
}

QWidget* TFrSelectEngpart::BuildFilesPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(Q(Tr("Select file"))));
    left->addWidget(files_, 1);
    layout->addLayout(left, 1);
    auto* form = new QFormLayout;
    form->addRow(dateiname_);
    form->addRow(Q(Tr("Data format")), comboFormat_);
    form->addRow(Q(Tr("CAD system")), comboCAD_);
    form->addRow(Q(Tr("Compression; 4891")), comboKompr_);
    // The table drives the whole exchange: a row added to kEditRows is shown here and then loaded
    // and stored by CopyFileInfo, which walks edits_.
    for (const EditRow& row : kEditRows) {
        auto* edit = new QLineEdit;
        edits_.emplace_back(edit, row.member);
        form->addRow(Q(Tr(row.caption)), edit);
    }
    form->addRow(buttonAll_);
    layout->addLayout(form, 2);
    return page;
}

// Null for a member that has no edit, such as FName1, which is shown in a label, or Kompr, which
// has a combo box.
QLineEdit* TFrSelectEngpart::Edit(EngFileInfo member) const {
    for (const auto& [edit, shown] : edits_)
        if (shown == member)
            return edit;
    return nullptr;
}

void TFrSelectEngpart::Start(const Path& absFile, const Path& empfFile, const std::vector<Path>& files) {
    // With no current file, the CopyFileInfo calls made during the refilling return at once, so
    // the screen of the previous package cannot reach the new descriptions.
    currFile_ = -1;
    {
        const QSignalBlocker quiet(files_);
        files_->clear();
    }
    try {
        selection_.Start(absFile, empfFile, files);
    } catch (...) {
        // Leaves both department boxes empty and disabled and refreshes what depends on them, then
        // passes the error on for the caller to report.
        Fill(*absFachAbt_, {});
        Fill(*empFachAbt_, {});
        absFachAbt_->setEnabled(false);
        empFachAbt_->setEnabled(false);
        ShowOwnReceivers();
        ShowPartnerReceivers();
        throw;
    }
    Fill(*absFachAbt_, selection_.OwnDepartments());
    absFachAbt_->setEnabled(absFachAbt_->count() > 0);
    Fill(*empFachAbt_, selection_.PartnerDepartments());
    empFachAbt_->setEnabled(empFachAbt_->count() > 0);
    std::vector<std::string> cadNames;
    for (const EngpartChoice& system : selection_.CADSystems())
        cadNames.push_back(system.name);
    Fill(*comboCAD_, cadNames);
    {
        const QSignalBlocker quiet(files_);
        for (const EngpartSendFile& file : selection_.Files())
            files_->addItem(Q(file.description.Get(FName1)));
    }
    // These fill the format and compression boxes, and must run before the first file is shown:
    // CopyFileInfo looks up the file's values among the entries.
    ShowOwnReceivers();
    ShowPartnerReceivers();
    if (!selection_.Files().empty()) {
        currFile_ = 0;
        // Signals stay blocked because currFile_ is already 0: ClickFilename would begin by
        // storing the screen, which does not show this file yet, into its description.
        const QSignalBlocker quiet(files_);
        files_->setCurrentRow(0);
        CopyFileInfo(true);
    }
    pages_->setCurrentIndex(0);
}

void TFrSelectEngpart::ShowOwnReceivers() {
    // Fill is silent, so the row handler does not run and the formats have to be refreshed here.
    Fill(*absEndEmpf_, selection_.OwnReceivers());
    ShowFormats();
    if (onOkayChanged)
        onOkayChanged();
}

void TFrSelectEngpart::ShowPartnerReceivers() {
    Fill(*empEndEmpf_, selection_.PartnerReceivers());
    ShowPartnerLocation();
    if (onOkayChanged)
        onOkayChanged();
}

void TFrSelectEngpart::ShowFormats() {
    std::vector<std::string> names;
    for (const EngpartChoice& format : selection_.Formats())
        names.push_back(format.name);
    // Fill puts the box on the first format. CopyFileInfo then moves it to the file's own format
    // if the new list has that name; if not, the first one stays and is stored with the next
    // screen.
    Fill(*comboFormat_, names);
    CopyFileInfo(true);
}

void TFrSelectEngpart::ShowPartnerLocation() {
    // The compression choice is made anew for each location, so that it offers only the chosen one's method.
    const std::string method = selection_.PartnerCompression();
    // Entry 0 is no compression, and entry 1 exists only if the location names a method.
    // CopyFileInfo relies on this order when it reads an index above 0 as compressed.
    std::vector<std::string> items{Tr("<No compression>")};
    if (!method.empty())
        items.push_back(method);
    Fill(*comboKompr_, items);
    comboKompr_->setEnabled(!method.empty());
    const bool enabled = selection_.FileCodeEnabled();
    label9_->setEnabled(enabled);
    editFileCode_->setEnabled(enabled);
    // Replaces typed characters with the code the selection gives for this location.
    editFileCode_->setText(Q(selection_.FileCode()));
    CopyFileInfo(true);
}

// Moves the current file's values from its description to the screen, or back with false. Without
// a valid current file it does nothing, which lets the handlers call it unconditionally.
void TFrSelectEngpart::CopyFileInfo(bool intoScreen) {
    if (currFile_ < 0 || static_cast<std::size_t>(currFile_) >= selection_.Files().size())
        return;
    TEngFileDescription& d = selection_.Files()[static_cast<std::size_t>(currFile_)].description;
    const auto& formats = selection_.Formats();
    const auto& systems = selection_.CADSystems();
    if (intoScreen) {
        dateiname_->setText(Q(d.Get(FName1)));
        const QSignalBlocker quietFormat(comboFormat_);
        // A name that is not in the list leaves the box on its present entry.
        if (const int found = comboFormat_->findText(Q(d.Get(DFKlar)), Qt::MatchExactly); found >= 0)
            comboFormat_->setCurrentIndex(found);
        const QSignalBlocker quietCAD(comboCAD_);
        // The description holds the system's number as decimal text, so number 7 matches "7" but
        // not "07". Without a match the first system is chosen, or none (-1) if there are no
        // systems.
        const auto system = std::ranges::find_if(
            systems, [&](const EngpartChoice& choice) { return std::to_string(choice.number) == d.Get(NameSystem); });
        comboCAD_->setCurrentIndex(system == systems.end() ? (systems.empty() ? -1 : 0)
                                                           : static_cast<int>(system - systems.begin()));
        const QSignalBlocker quietKompr(comboKompr_);
        // The stored method's name is not compared: a non-empty one selects the location's method.
        // If the location offers none, the count is 1, entry 0 is shown, and the next store
        // empties the member.
        comboKompr_->setCurrentIndex(!d.Get(Kompr).empty() && comboKompr_->count() > 1 ? 1 : 0);
        for (const auto& [edit, member] : edits_)
            edit->setText(Q(d.Get(member)));
        return;
    }
    // Name and number come from the same entry, so that they stay a pair. Without a valid choice
    // both keep their values, whereas the CAD system below is emptied.
    if (const int format = comboFormat_->currentIndex(); format >= 0 && format < static_cast<int>(formats.size())) {
        d.Set(DFKlar, formats[static_cast<std::size_t>(format)].name);
        d.Set(DFCod, std::to_string(formats[static_cast<std::size_t>(format)].number));
    }
    const int system = comboCAD_->currentIndex();
    d.Set(NameSystem, system >= 0 && system < static_cast<int>(systems.size())
                          ? std::to_string(systems[static_cast<std::size_t>(system)].number)
                          : std::string());
    d.Set(Kompr, comboKompr_->currentIndex() > 0 ? selection_.PartnerCompression() : std::string());
    for (const auto& [edit, member] : edits_)
        d.Set(member, edit->text().toStdString());
}

void TFrSelectEngpart::ClickFilename(int row) {
    // Must come before currFile_ moves, or the old file's screen would be written into the newly
    // chosen one. A row of -1 stores the screen and keeps the current file.
    CopyFileInfo(false);
    if (row < 0 || static_cast<std::size_t>(row) >= selection_.Files().size())
        return;
    currFile_ = row;
    CopyFileInfo(true);
}

bool TFrSelectEngpart::Finish(const TOFTPPartnerRead& partner, bool generateJob, EngdatJobOptions options) {
    if (!generateJob)
        return false;
    // Edits reach the description when the choice changes, so the ones made since then would be
    // missing from the package without this.
    CopyFileInfo(false);
    return selection_.Finish(partner, editFileCode_->text().toStdString(), std::move(options));
}

} // namespace qx5
