// The file, fixed-name, special-function and security pages of the OFTP partner form.

#include "common/dialogs/my_windows.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/partners/fix_name_dialog.h"
#include "gui/partners/list_dialogs.h"
#include "gui/partners/oftp_form_parts.h"
#include "gui/partners/oftp_partner_form.h"
#include "gui/widgets/qt_text.h"
#include "oftp/files/file_name_patterns.h"
#include "partners/mandant_manager.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "users/remote_user_db.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Builds the file, fixed-name, special-function and security pages of the form and keeps their
// controls consistent while the operator works. The Build methods create the widgets and connect
// their clicks to small state methods, which enable, tick or reset dependent controls; those
// methods need the widgets, so the pages must be built first. Rows of the fixed-name table carry
// their rule order as hidden item data, which lets the view be sorted without changing what is
// saved. On the security page, a ticked OFTP2 feature forces protocol 2.0 on the special-function
// page, and the certificate list is used only once certListReady_ is set.
QSpinBox* SpinBox(int minimum, int maximum) {
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setToolTip(Q(Format(Tr("Range: %d up to %d"), minimum, maximum)));
    return box;
}

/// Disabled groups show their captions greyed, as their controls are.
void EnableGroup(QGroupBox& group, bool on) {
    group.setEnabled(on);
}

// Caption and stored flag. The flag does not follow from the version, as 1.4 is '4' and 2.0 is
// '5', so it is kept as item data and looked up by value. FeatureClicked searches for '5'
// literally and relies on that entry.
constexpr std::pair<const char*, char> kProtocols[] = {{"1.2", '1'}, {"1.3", '2'}, {"1.4", '4'}, {"2.0", '5'}};

// The version is stored as an int in the item data and matched by value when a partner is loaded,
// so the order here only decides how the list looks and which entry a new box starts with.
constexpr std::pair<const char*, TTLSVersion> kTLSVersions[] = {
    {TrNoop("TLS 1.3"), TTLSVersion::tvTLS13},
    {TrNoop("TLS 1.2"), TTLSVersion::tvTLS12},
    {TrNoop("TLS 1.1 (not recommended)"), TTLSVersion::tvTLS11},
    {TrNoop("TLS 1.0 (not recommended)"), TTLSVersion::tvTLS10},
};

// Only marked for translation here; the users pass it through Tr when they show it.
constexpr auto kNeedsV2 = TrNoop("The selected security / OFTP2 features require OFTP v2.0");

} // namespace

// Creates the controls and their connections but leaves the enabled states alone: these are right
// only after SetFileOptionsState has run, which Load does once the values are in.
QWidget* TfmAdressEdit::BuildFileSettings() {
    auto* page = new QWidget;
    chbFileOptionsState_ = new QCheckBox(Q(Tr("Enable extended file settings")));
    auto* typeGroup = new QGroupBox(Q(Tr("File type, sending")));
    auto* typeGrid = new QGridLayout(typeGroup);
    const std::pair<TOdetFileFormat, const char*> formats[] = {
        {TOdetFileFormat::offUnstructured, TrNoop("Binary files (U)")},
        {TOdetFileFormat::offText, TrNoop("Text files (T)")},
        {TOdetFileFormat::offFixed, TrNoop("Sets of data (F)")},
        {TOdetFileFormat::offVariable, TrNoop("Variable sets (V)")}};
    spedtFixSize_ = SpinBox(1, 99999);
    spedtVarSize_ = SpinBox(1, 99999);
    // Starting values only; Load replaces both with the partner's sizes. Like every value set on
    // these boxes, they are clamped to the range, so a stored 0 would show as 1.
    spedtFixSize_->setValue(128);
    spedtVarSize_->setValue(44);
    fixSizeCaption_ = new QLabel(Q(Tr("Set size:")));
    varSizeCaption_ = new QLabel(Q(Tr("Max. set size:")));
    int row = 0;
    for (const auto& [format, caption] : formats) {
        auto* button = new QRadioButton(Q(Tr(caption)));
        // The map is how Load, Values and FormatClicked find a button by its format. The buttons
        // exclude one another because they share the group box as parent.
        formats_[format] = button;
        typeGrid->addWidget(button, row, 0);
        connect(button, &QRadioButton::clicked, this, [this] { FormatClicked(); });
        if (format == TOdetFileFormat::offFixed) {
            typeGrid->addWidget(fixSizeCaption_, row, 1);
            typeGrid->addWidget(spedtFixSize_, row, 2);
        }
        if (format == TOdetFileFormat::offVariable) {
            typeGrid->addWidget(varSizeCaption_, row, 1);
            typeGrid->addWidget(spedtVarSize_, row, 2);
        }
        ++row;
    }

    auto* namesGroup = new QGroupBox(Q(Tr("File names")));
    auto* namesGrid = new QGridLayout(namesGroup);
    edtFixedNameReceive_ = new QLineEdit;
    chbUseFullWinCharset_ = new QCheckBox(Q(Tr("Use full Windows character set for file names")));
    btnFileCounter_ = new QPushButton(Q(Tr("Edit file counter")));
    btnGlobalCounter_ = new QPushButton(Q(Tr("Edit global file counter")));
    namesGrid->addWidget(new QLabel(Q(Tr("Template (receive)"))), 0, 0);
    namesGrid->addWidget(edtFixedNameReceive_, 0, 1, 1, 2);
    namesGrid->addWidget(chbUseFullWinCharset_, 1, 0, 1, 3);
    auto* counters = new QHBoxLayout;
    counters->addStretch();
    counters->addWidget(btnFileCounter_);
    counters->addWidget(btnGlobalCounter_);
    namesGrid->addLayout(counters, 2, 0, 1, 3);
    connect(btnFileCounter_, &QPushButton::clicked, this, [this] { EditCounter(false); });
    connect(btnGlobalCounter_, &QPushButton::clicked, this, [this] { EditCounter(true); });
    // The check returns the message to show, or nullopt when the name is acceptable.
    CheckOnLeaving(*edtFixedNameReceive_, "file", [this]() -> std::optional<std::string> {
        if (HasInvalidFileNameChars(edtFixedNameReceive_->text().toStdString()))
            return Tr("Invalid file name");
        return std::nullopt;
    });

    auto* miscGroup = new QGroupBox(Q(Tr("Miscellaneous")));
    auto* misc = new QVBoxLayout(miscGroup);
    chbE2AReceive_ = new QCheckBox(Q(Tr("Convert received files from EBCDIC to ASCII")));
    chbA2ESend_ = new QCheckBox(Q(Tr("Convert files to send from ASCII to EBCDIC")));
    chbSetCRLF_ = new QCheckBox(Q(Tr("Separate received records with line feeds")));
    chbRemoveLF_ = new QCheckBox(Q(Tr("Remove line feeds prior to sending")));
    chbTimeStamp_ = new QCheckBox(Q(Tr("Use sending time as time stamp for files")));
    chbTimeStampGroup_ = new QCheckBox(Q(Tr("Sending time unique within the group")));
    chbTimeStampFile_ = new QCheckBox(Q(Tr("Separate counters for each file name")));
    for (QCheckBox* box : {chbE2AReceive_, chbA2ESend_, chbSetCRLF_, chbRemoveLF_, chbTimeStamp_})
        misc->addWidget(box);
    for (QCheckBox* box : {chbTimeStampGroup_, chbTimeStampFile_}) {
        auto* indented = new QHBoxLayout;
        indented->addSpacing(20);
        indented->addWidget(box);
        misc->addLayout(indented);
    }
    fileGroups_ = {typeGroup, namesGroup, miscGroup};

    // clicked comes from the operator and not from setChecked, so loading a partner with extended
    // settings brings up no warning.
    connect(chbFileOptionsState_, &QCheckBox::clicked, this, [this](bool on) {
        if (on && !bInitializing)
            MyWin().ShowWarning(Tr("Warning!\r\nOnly change the file settings, if it is absolutely necessary!\r\n"
                                   "Wrong settings may damage the data transmission."));
        SetFileOptionsState(on);
    });
    connect(chbTimeStamp_, &QCheckBox::clicked, this, [this] { TimeStampClicked(); });
    // The line-feed boxes store the partner's own choice only while they are not forced by variable records.
    connect(chbSetCRLF_, &QCheckBox::clicked, this, [this](bool on) {
        if (!lineFeedsForced_)
            FSetCRLF = on;
    });
    connect(chbRemoveLF_, &QCheckBox::clicked, this, [this](bool on) {
        if (!lineFeedsForced_)
            FRemoveCRLF = on;
    });
    // Connected after the handlers that store the choice, and Qt calls slots in the order of
    // connection. If the operator ticks line feeds and then resolves the conflict by switching
    // them off, FSetCRLF is first set to true and then to false. The other way round, the stored
    // choice would end as true beside an unticked box.
    for (QCheckBox* box : {chbE2AReceive_, chbSetCRLF_})
        connect(box, &QCheckBox::clicked, this, [this] { CharsetConflictCheck(); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chbFileOptionsState_);
    layout->addWidget(typeGroup);
    layout->addWidget(namesGroup);
    layout->addWidget(miscGroup);
    layout->addStretch();
    return page;
}

// Enables or disables the whole groups first and then refines the controls inside. The two methods
// called below read chbFileOptionsState_ and not the argument, so the box must already show the
// same state as the argument.
void TfmAdressEdit::SetFileOptionsState(bool on) {
    for (QGroupBox* group : fileGroups_)
        EnableGroup(*group, on);
    TimeStampClicked();
    FormatClicked();
    // A copy has no counter of its own yet: the original's is not the copy's to change.
    btnFileCounter_->setEnabled(on && !bIsCopy);
}

// Both options refine the time stamp and can be used only together with it. Disabling them keeps
// their ticks, so they come back unchanged when the time stamp is switched on again.
void TfmAdressEdit::TimeStampClicked() {
    const bool on = chbFileOptionsState_->isChecked() && chbTimeStamp_->isChecked();
    chbTimeStampGroup_->setEnabled(on);
    chbTimeStampFile_->setEnabled(on);
}

// Brings the size fields and the line-feed boxes in line with the chosen format. Variable records
// force both line-feed boxes on and lock them, while FSetCRLF and FRemoveCRLF keep the partner's
// own choice. Example: with FSetCRLF false, choosing variable sets shows a locked tick; going back
// to text files shows the box unticked and open again.
void TfmAdressEdit::FormatClicked() {
    // With the extended settings off, only the two boxes are locked; their ticks and
    // lineFeedsForced_ stay as they were.
    if (!chbFileOptionsState_->isChecked()) {
        chbSetCRLF_->setEnabled(false);
        chbRemoveLF_->setEnabled(false);
        return;
    }
    const bool fixed = formats_.at(TOdetFileFormat::offFixed)->isChecked();
    const bool variable = formats_.at(TOdetFileFormat::offVariable)->isChecked();
    fixSizeCaption_->setEnabled(fixed);
    spedtFixSize_->setEnabled(fixed);
    varSizeCaption_->setEnabled(variable);
    spedtVarSize_->setEnabled(variable);
    lineFeedsForced_ = variable;
    chbSetCRLF_->setEnabled(!variable);
    chbRemoveLF_->setEnabled(!variable);
    // setChecked emits no clicked, so showing the forced tick does not reach the handlers that
    // store the choice.
    chbSetCRLF_->setChecked(variable || FSetCRLF);
    chbRemoveLF_->setChecked(variable || FRemoveCRLF);
}

// A conflict needs three things: incoming files are evaluated as EDI, the file settings alter
// their bytes, and the EDI character set is not ASCII. Button id 0 is ASCII and -1 means no
// selection, so only ids above 0 count. The operator may give up either side; cancelling leaves
// both as they are.
bool TfmAdressEdit::CharsetConflictCheck() {
    if (!chbEvaluateIncoming_->isChecked() || !(chbE2AReceive_->isChecked() || chbSetCRLF_->isChecked()) ||
        ediCharset_->checkedId() <= 0)
        return true;
    const std::optional<int> choice = MyWin().QueryOptions(
        {.title = Tr("Conflicting character set settings"),
         .text = Tr("Using a different character set than ASCII in EDI settings while EBCDIC to ASCII conversion "
                    "and/or line feed insertion are enabled in file settings can cause corrupted data!"),
         .buttons = {TModalResult::mrCancel},
         .type = TMsgDlgType::mtWarning},
        {{Tr("Deactive conversion and line feed insertion in file settings"), {}, 1},
         {Tr("Change EDI character set to ASCII"), {}, 2}});
    // The numbers are the ones given to the two options above. A cancelled dialog matches neither.
    if (choice == 1) {
        chbE2AReceive_->setChecked(false);
        chbSetCRLF_->setChecked(false);
        if (!lineFeedsForced_)
            FSetCRLF = false;
    } else if (choice == 2) {
        ediCharset_->button(0)->setChecked(true);
    }
    return true;
}

// Edits either the counter shared by all partners or the one belonging to this partner; only the
// path differs. The test for a copy repeats what the disabled button already enforces, so that no
// other caller can change the original's counter through a copy.
void TfmAdressEdit::EditCounter(bool global) {
    if (!global && bIsCopy)
        return;
    const std::string path = global ? std::string(kGlobalReceiveCounterPath) : ReceiveCounterPath(partnerKeyCode);
    // The counters' lock is not held while the operator answers: every reception that names a file by a counter
    // would wait for the answer.
    bool ok = false;
    const QString text = QInputDialog::getText(this, Q(Tr(global ? "Edit global file counter" : "Edit file counter")),
                                               Q(Tr(global ? "Enter a new value for the global file counter ($):"
                                                           : "Enter a new value for the partners file counter (#):")),
                                               QLineEdit::Normal, QString::number(NextCounterValue(path)), &ok);
    // ok is false when the operator cancels, and the counter then stays untouched. A text that
    // SetNextCounterValue rejects is reported, and the dialog is not opened again.
    if (ok && !SetNextCounterValue(path, text.toStdString()))
        MyWin().ShowError(Format(Tr("\"%s\" is not a valid counter value"), text.toStdString()));
}

QWidget* TfmAdressEdit::BuildFixNames() {
    auto* page = new QWidget;
    lsvFixNames_ = new QTreeWidget;
    lsvFixNames_->setRootIsDecorated(false);
    lsvFixNames_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsvFixNames_->setHeaderLabels(
        {Q(Tr("Description")), Q(Tr("File mask")), Q(Tr("Fix file name")), Q(Tr("SFID")), Q(Tr("Own SFID"))});
    // The four texts share the width, so that every column stays in sight; the own SFID keeps its 100 pixels.
    lsvFixNames_->header()->setStretchLastSection(false);
    for (int column = 0; column < 4; ++column)
        lsvFixNames_->header()->setSectionResizeMode(column, QHeaderView::Stretch);
    lsvFixNames_->header()->resizeSection(4, 100);
    lsvFixNames_->header()->setSectionsClickable(true);
    lsvFixNames_->header()->setSortIndicatorShown(true);
    connect(lsvFixNames_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // One number holds both column and direction: column times 2 for ascending, plus 1 for
        // descending. Clicking column 3 gives 6, clicking it again gives 7, and a third click
        // gives 6 once more. A click on another column starts ascending.
        fixSortKey_ = fixSortKey_ == column * 2 ? column * 2 + 1 : column * 2;
        SortFixNames();
    });
    connect(lsvFixNames_, &QTreeWidget::itemDoubleClicked, this, [this] { EditFixName(false); });
    auto* tools = new QHBoxLayout;
    const std::pair<const char*, std::function<void()>> buttons[] = {{TrNoop("New"), [this] { EditFixName(true); }},
                                                                     {TrNoop("Edit"), [this] { EditFixName(false); }},
                                                                     {TrNoop("Delete"), [this] { DeleteFixName(); }}};
    for (const auto& [hint, run] : buttons) {
        auto* button = new QToolButton;
        button->setText(Q(Tr(hint)));
        button->setToolTip(Q(Tr(hint)));
        connect(button, &QToolButton::clicked, this, run);
        tools->addWidget(button);
    }
    tools->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(tools);
    layout->addWidget(lsvFixNames_, 1);
    return page;
}

namespace {

/// Where a rule stands among the partner's rules: the first that matches a file applies, so sorting the list for
/// reading must not change which one that is.
constexpr int kRulePlace = Qt::UserRole + 1;

} // namespace

// Adds a row at the end of the table; the caller sorts afterwards. Without a place, the rule goes
// behind all others: with places 0, 2 and 5 in the table it gets 6, in an empty table 0. Taking
// the highest place and not the number of rows matters after a deletion, as 3 rows would give 3
// and put the new rule before the one at 5.
void TfmAdressEdit::AddFixNameRow(const TFixNameLine& line, std::optional<int> place) {
    if (!place) {
        place = 0;
        for (int i = 0; i < lsvFixNames_->topLevelItemCount(); ++i)
            place = std::max(*place, lsvFixNames_->topLevelItem(i)->data(0, kRulePlace).toInt() + 1);
    }
    auto* row = new QTreeWidgetItem(lsvFixNames_, {QA(line.description), QA(line.mask), QA(line.fixedName),
                                                   QA(line.sfid), Q(OwnIDText(line.ownSFIDIdx))});
    // The last column shows only a text for the own SFID, so the index itself is kept with the row
    // for editing and saving.
    row->setData(0, Qt::UserRole, line.ownSFIDIdx);
    row->setData(0, kRulePlace, *place);
}

// Rebuilds the partner's rules from the table, in rule order and not in the order shown. An empty
// table gives nullopt instead of an empty list. Gaps between places are harmless: rules at 0, 2
// and 5 are saved as three consecutive lines and get the places 0, 1 and 2 when they are loaded
// next.
std::optional<TFixedFileNames> TfmAdressEdit::FixNamesToCommaText() const {
    std::vector<const QTreeWidgetItem*> rows;
    for (int i = 0; i < lsvFixNames_->topLevelItemCount(); ++i)
        rows.push_back(lsvFixNames_->topLevelItem(i));
    if (rows.empty())
        return std::nullopt;
    std::ranges::sort(rows, {}, [](const QTreeWidgetItem* row) { return row->data(0, kRulePlace).toInt(); });
    TFixedFileNames names;
    for (const QTreeWidgetItem* row : rows) {
        const auto text = [&](int column) { return ToAnsi(row->text(column).toStdString()); };
        const int ownSFIDIdx = row->data(0, Qt::UserRole).toInt();
        // The ID text is looked up anew from the index, which is why the edit dialog can be given
        // an empty one.
        names.Add({text(0), text(1), text(2), text(3), ownSFIDIdx, MandantManager().GetMandant(ownSFIDIdx).sxID});
    }
    return names;
}

// Takes all rows out, sorts them by the column and direction coded in fixSortKey_, and puts them
// back. Only the view changes, as the places travel with the rows.
void TfmAdressEdit::SortFixNames() {
    const int column = fixSortKey_ / 2;
    const bool descending = fixSortKey_ % 2 == 1;
    std::vector<QTreeWidgetItem*> rows;
    // takeTopLevelItem hands over ownership, so until the rows are added again only this vector
    // holds them; leaving the method in between would leak them.
    while (lsvFixNames_->topLevelItemCount() > 0)
        rows.push_back(lsvFixNames_->takeTopLevelItem(0));
    // By character code, letter case counting.
    std::ranges::stable_sort(rows, [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        // Compares the UTF-8 bytes, so "Z" (0x5A) comes before "a" (0x61). Equal texts are neither
        // less nor greater in both directions, and the stable sort leaves them in the order they
        // had.
        const int order = a->text(column).toStdString().compare(b->text(column).toStdString());
        return descending ? order > 0 : order < 0;
    });
    for (QTreeWidgetItem* row : rows)
        lsvFixNames_->addTopLevelItem(row);
    lsvFixNames_->header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Serves both for new rules and for changes. Editing with no current row behaves like adding, as
// the dialog then starts without a line and the result gets a new place.
void TfmAdressEdit::EditFixName(bool addNew) {
    QTreeWidgetItem* row = addNew ? nullptr : lsvFixNames_->currentItem();
    TfmEditFixName dialog(this);
    if (row)
        dialog.SetLine({ToAnsi(row->text(0).toStdString()),
                        ToAnsi(row->text(1).toStdString()),
                        ToAnsi(row->text(2).toStdString()),
                        ToAnsi(row->text(3).toStdString()),
                        row->data(0, Qt::UserRole).toInt(),
                        {}});
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TFixNameLine line = dialog.Line();
    std::optional<int> place;
    if (row) {
        // The place has to be read before the row is deleted. The row goes only after the dialog
        // was accepted, so cancelling loses nothing.
        place = row->data(0, kRulePlace).toInt(); // an edited rule keeps its place
        delete row;
    }
    AddFixNameRow(line, place);
    SortFixNames();
}

void TfmAdressEdit::DeleteFixName() {
    // Deleting an item removes it from its tree, and deleting the null pointer of an empty
    // selection does nothing. The other rows keep their places, since only their order counts.
    delete lsvFixNames_->currentItem();
}

QWidget* TfmAdressEdit::BuildSpecial() {
    auto* page = new QWidget;
    chbSpecialFuncsState_ = new QCheckBox(Q(Tr("Enable special functions")));
    x25Group_ = new QGroupBox(Q(Tr("X.25 settings")));
    edtX25Address_ = new QLineEdit;
    edtUserDataL1_ = new QLineEdit;
    edtUserDataL2_ = new QLineEdit;
    auto* x25 = new QGridLayout(x25Group_);
    x25->addWidget(new QLabel(Q(Tr("X.25 address:"))), 0, 0);
    x25->addWidget(edtX25Address_, 0, 1);
    x25->addWidget(new QLabel(Q(Tr("UserData Level 1 (Hex):"))), 1, 0);
    x25->addWidget(edtUserDataL1_, 1, 1);
    x25->addWidget(new QLabel(Q(Tr("UserData Level 2 (Hex):"))), 2, 0);
    x25->addWidget(edtUserDataL2_, 2, 1);

    auto* odette = new QGroupBox(Q(Tr("Odette protocol")));
    // setValue clamps to these ranges, so a stored value outside them is shown, and later read
    // back, as the nearest limit: 20000 bytes of buffer become 10000.
    sedtOFTPCredits_ = SpinBox(1, 100);
    sedtOFTPBufferSize_ = SpinBox(128, 10000);
    cbBlindEERP_ = new QCheckBox(Q(Tr("Send EERP without postprocessing (not compatible with OFTP2)")));
    auto* odetteGrid = new QGridLayout(odette);
    odetteGrid->addWidget(new QLabel(Q(Tr("Max. credits"))), 0, 0);
    odetteGrid->addWidget(sedtOFTPCredits_, 0, 1);
    odetteGrid->addWidget(new QLabel(Q(Tr("Max. buffer size (byte)"))), 1, 0);
    odetteGrid->addWidget(sedtOFTPBufferSize_, 1, 1);
    odetteGrid->addWidget(cbBlindEERP_, 2, 0, 1, 2);
    odetteGrid->setColumnStretch(2, 1);

    isdnGroup_ = new QGroupBox(Q(Tr("ISDN settings")));
    chbV42bis_ = new QCheckBox(Q(Tr("Deactivate v42bis compression for X.75 layer 2 (not recommended)")));
    (new QVBoxLayout(isdnGroup_))->addWidget(chbV42bis_);

    auto* account = new QGroupBox(Q(Tr("Sending / receiving")));
    ragrAccountType_ = new QButtonGroup(this);
    auto* accountLayout = new QHBoxLayout(account);
    // The ids follow the order of the captions, and Load and Values translate them to account
    // letters by number. Reordering the captions alone would give partners a different account
    // type.
    int id = 0;
    for (const char* caption : {TrNoop("Default account"), TrNoop("Sending account"), TrNoop("Receiving account")}) {
        auto* button = new QRadioButton(Q(Tr(caption)));
        ragrAccountType_->addButton(button, id++);
        accountLayout->addWidget(button);
    }

    auto* connection = new QGroupBox(Q(Tr("Connection behavior")));
    cbPassiveConn_ = new QCheckBox(Q(Tr("No active connections are allowed")));
    (new QVBoxLayout(connection))->addWidget(cbPassiveConn_);

    protocolGroup_ = new QGroupBox(Q(Tr("Protocol")));
    cbxProtocol_ = new QComboBox;
    for (const auto& [caption, flag] : kProtocols)
        cbxProtocol_->addItem(caption, QChar(flag));
    chbProtNegot_ = new QCheckBox(Q(Tr("Protocol version negotiable")));
    auto* protocol = new QGridLayout(protocolGroup_);
    protocol->addWidget(new QLabel(Q(Tr("Version OFTP"))), 0, 0);
    protocol->addWidget(cbxProtocol_, 0, 1);
    protocol->addWidget(chbProtNegot_, 1, 0, 1, 2);
    protocol->setColumnStretch(2, 1);

    auto* users = new QGroupBox(Q(Tr("User groups")));
    sedtClientServerGroups_ = new QLineEdit;
    // Read-only, so that the text changes only through the selection dialog and stays in the comma
    // text form that ChooseUserGroups parses.
    sedtClientServerGroups_->setReadOnly(true);
    auto* choose = new QPushButton("...");
    choose->setFixedWidth(32);
    connect(choose, &QPushButton::clicked, this, [this] { ChooseUserGroups(); });
    auto* usersLayout = new QHBoxLayout(users);
    usersLayout->addWidget(sedtClientServerGroups_, 1);
    usersLayout->addWidget(choose);

    // The protocol and user group boxes are left out on purpose of this list: they are usable even
    // while the special functions are disabled.
    specialGroups_ = {x25Group_, odette, isdnGroup_, connection, account};
    connect(chbSpecialFuncsState_, &QCheckBox::clicked, this, [this](bool on) {
        if (on && !bInitializing)
            MyWin().ShowWarning(Tr("Only enable the special functions, if it is absolutely necessary!\r\n"
                                   "Wrong settings may damage the data transmission."));
        SetSpecialFuncsState(on);
    });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chbSpecialFuncsState_);
    for (QGroupBox* group : {x25Group_, odette, isdnGroup_, account, connection, protocolGroup_, users})
        layout->addWidget(group);
    layout->addStretch();
    return page;
}

void TfmAdressEdit::SetSpecialFuncsState(bool on) {
    for (QGroupBox* group : specialGroups_)
        EnableGroup(*group, on);
}

// Offers the groups of the remote user database against those already in the field. The dialog
// works on the chosen list in place, and the field is rewritten from it only when accepted.
void TfmAdressEdit::ChooseUserGroups() {
    TListMover mover(this);
    mover.setWindowTitle(Q(Tr("User groups")));
    mover.SourceText().setText(Q(Tr("Available groups")));
    mover.DestText().setText(Q(Tr("Selected groups")));
    mover.Helptext1().setText(
        Q(Tr("Select the user groups whose members can access this partner and will be notified of incoming data.")));
    mover.Helptext2().hide();
    ListEntries available;
    // Without a user database no groups are offered, but those already chosen are still shown.
    if (TRemoteUserDB* users = RemoteUserDB())
        for (const std::string& group : users->Groups())
            available.push_back({group, {}});
    ListEntries chosen;
    for (const std::string& group : ParseCommaText(sedtClientServerGroups_->text().toStdString()))
        chosen.push_back({group, {}});
    if (mover.LoadAndDisplay(available, chosen, false) != QDialog::Accepted)
        return;
    std::vector<std::string> names;
    for (const ListEntry& entry : chosen)
        names.push_back(entry.text);
    sedtClientServerGroups_->setText(Q(ToCommaText(names)));
}

// Builds the certificate, TLS and OFTP2 feature controls. It appends to features_, so it must run
// only once for a form; a second run would double the boxes and break their match with the fields
// in Load and Values.
QWidget* TfmAdressEdit::BuildSecurity() {
    auto* page = new QWidget;
    auto* certificates = new QGroupBox(Q(Tr("Partner certificates")));
    frSimpleCertList1_ = new TfrSimpleCertList;
    frSimpleCertList1_->setMinimumHeight(140);
    chbAutoCert_ = new QCheckBox(Q(Tr("Enable automatic certificate exchange (ACX/SCX/PDX)")));
    auto* certificatesLayout = new QVBoxLayout(certificates);
    certificatesLayout->addWidget(frSimpleCertList1_, 1);
    certificatesLayout->addWidget(chbAutoCert_);

    tlsGroup_ = new QGroupBox(Q(Tr("TLS settings")));
    cbxMaxTLSOutbound_ = new QComboBox;
    for (const auto& [caption, version] : kTLSVersions)
        cbxMaxTLSOutbound_->addItem(Q(Tr(caption)), static_cast<int>(version));
    chbNoDomain_ = new QCheckBox(Q(Tr("Disable domain check for TLS connection")));
    chbDisablePFS_ = new QCheckBox(Q(Tr("Disable Perfect Forward Security (PFS) - not recommended!")));
    auto* tls = new QGridLayout(tlsGroup_);
    tls->addWidget(new QLabel(Q(Tr("TLS version (outbound)"))), 0, 0);
    tls->addWidget(cbxMaxTLSOutbound_, 0, 1);
    tls->addWidget(chbNoDomain_, 1, 0, 1, 2);
    tls->addWidget(chbDisablePFS_, 2, 0, 1, 2);
    tls->setColumnStretch(2, 1);
    // Asks before the check is switched off, and takes the tick back on any answer but yes.
    // setChecked emits no clicked, so taking it back does not ask again.
    connect(chbNoDomain_, &QCheckBox::clicked, this, [this](bool on) {
        if (on && isVisible() &&
            MyWin().MessageDialog({.title = Tr("Warning"),
                                   .text = Tr("Deactivating domain check lessens security. Are you sure you want to "
                                              "deactivte the domain check?"),
                                   .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                                   .type = TMsgDlgType::mtWarning}) != TModalResult::mrYes)
            chbNoDomain_->setChecked(false);
    });
    connect(chbDisablePFS_, &QCheckBox::clicked, this, [this](bool on) {
        if (on && !bInitializing &&
            MyWin().MessageDialog(
                {.title = Tr("Warning"),
                 .text = Tr("Disabling Perfect Forward Security (PFS) is not recommended! Only disable PFS if "
                            "connections to this partner are terminated due to too small DHE key sizes.\r\nDo you "
                            "really want do disable PFS?"),
                 .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                 .type = TMsgDlgType::mtWarning}) != TModalResult::mrYes)
            chbDisablePFS_->setChecked(false);
    });

    auto* featuresGroup = new QGroupBox(Q(Tr("OFTP2 features")));
    auto* grid = new QGridLayout(featuresGroup);
    auto* auth = new QCheckBox(Q(Tr("Use secure authentication")));
    features_.push_back(auth);
    grid->addWidget(auth, 0, 0, 1, 3);
    grid->addWidget(new QLabel(Q(Tr("inbound"))), 1, 1);
    grid->addWidget(new QLabel(Q(Tr("outbound"))), 1, 2);
    const char* rows[] = {TrNoop("Encrypted files"), TrNoop("Signed files"), TrNoop("Compressed files"),
                          TrNoop("Signed EERPs")};
    // The grid shows inbound on the left, but features_ takes the outbound boxes first, so the two
    // directions are collected separately. Index 0 is authentication, 1 to 4 are outbound and 5 to
    // 8 inbound; index 6, for example, is the inbound box for signed files and belongs to inSign.
    std::vector<QCheckBox*> outbound;
    std::vector<QCheckBox*> inbound;
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(Q(Tr(rows[i]))), i + 2, 0);
        inbound.push_back(new QCheckBox);
        outbound.push_back(new QCheckBox);
        grid->addWidget(inbound.back(), i + 2, 1);
        grid->addWidget(outbound.back(), i + 2, 2);
    }
    features_.insert(features_.end(), outbound.begin(), outbound.end());
    features_.insert(features_.end(), inbound.begin(), inbound.end());
    cbxCipherSuite_ = new QComboBox;
    // Adds suites 1 to 7 in order without item data. Load and Values rely on the index being the
    // suite number minus 1, so none may be skipped or moved.
    for (int suite = 1; suite <= 7; ++suite)
        cbxCipherSuite_->addItem(Q(OFTP2ChiperDescription(static_cast<TOFTP2CipherSuite>(suite))));
    grid->addWidget(new QLabel(Q(Tr("Cipher suite"))), 6, 0);
    grid->addWidget(cbxCipherSuite_, 6, 1, 1, 2);
    grid->setColumnStretch(3, 1);
    for (QCheckBox* box : features_)
        connect(box, &QCheckBox::clicked, this, [this] { FeatureClicked(); });
    connect(chbAutoCert_, &QCheckBox::clicked, this, [this] { FeatureClicked(); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(certificates, 1);
    layout->addWidget(tlsGroup_);
    layout->addWidget(featuresGroup);
    return page;
}

// Passes the host and port now in the form to the certificate list. It does nothing outside TLS
// mode or before the list is ready, so it has to be called again once either changes.
void TfmAdressEdit::HandTLSAddress() {
    if (mode_ != OftpMode::tls || !certListReady_)
        return;
    // Where the wizard can fetch the partner's TLS certificate.
    const std::string host = Trim(aedNum1_->text().toStdString());
    const std::string port = Trim(aedPort_->text().toStdString());
    frSimpleCertList1_->gdHost = host;
    const int number = port.empty() ? DefaultPort(OftpMode::tls) : StrToIntDef(port, 0);
    // Port 0 marks an address that cannot be used. An empty port field takes the TLS default,
    // while "abc" becomes 0 through StrToIntDef and "70000" is out of range, so both give 0, as
    // does an empty host. The range test also keeps a negative number from reaching the unsigned
    // cast.
    frSimpleCertList1_->gdPort = host.empty() || number < 1 || number > 65535 ? 0 : static_cast<std::uint32_t>(number);
    frSimpleCertList1_->gdFlags = 0;
}

// Answers for the state the operator sees: once the list is ready it is asked itself, so changes
// not yet saved count too.
bool TfmAdressEdit::ListHasCertFor(TCertUsage usage) const {
    if (certListReady_)
        return frSimpleCertList1_->HasCertFor(usage);
    // Never shown, so never edited: what the database holds.
    const TCertDB* certificates = FindCertDB();
    // No certificate database means no certificate, not an error.
    return certificates && certificates->GetPartnerCert(partnerKeyCode, usage, cert_item::kOftp2, Now()).has_value();
}

void TfmAdressEdit::SaveCertificates(const std::string& keyCode) {
    if (!certListReady_)
        return;
    // A copy is saved even when nothing was edited, because its certificates do not yet stand
    // under the new key. The key must be set before Save, or they would be written under the one
    // the list held before. A partner that is not a copy keeps its key, so keyCode is unused then.
    if (bIsCopy) {
        frSimpleCertList1_->SetKeyCode(keyCode);
        frSimpleCertList1_->Save();
    } else if (frSimpleCertList1_->Modified()) {
        frSimpleCertList1_->Save();
    }
}

// Adjusts the protocol to the features after a click; while the form is not visible it leaves
// everything alone. With at least one feature ticked, it selects version 2.0 and switches
// negotiation off, as a lower version could not carry the feature. With none left, negotiation
// returns to the value in ProtNegotiateOnOpen, but the version stays where it is.
void TfmAdressEdit::FeatureClicked() {
    if (!isVisible())
        return;
    const bool any = std::ranges::any_of(features_, [](const QCheckBox* box) { return box->isChecked(); });
    if (!any) {
        chbProtNegot_->setChecked(ProtNegotiateOnOpen);
        return;
    }
    // The message appears only when the version really changes, so ticking a second feature stays
    // silent.
    if (cbxProtocol_->currentData().toChar() != QChar('5')) {
        cbxProtocol_->setCurrentIndex(cbxProtocol_->findData(QChar('5')));
        MyWin().ShowMessage(Tr(kNeedsV2) + "\n" + Tr("Protocol version has been adjusted."));
    }
    chbProtNegot_->setChecked(false);
}

// Locks the version and its negotiation while any feature is ticked, so that the operator cannot
// choose a version the features do not work with. It changes no values; the tooltip on the group
// gives the reason for the lock and is cleared with it.
void TfmAdressEdit::UpdateProtocolState() {
    const bool any = std::ranges::any_of(features_, [](const QCheckBox* box) { return box->isChecked(); });
    cbxProtocol_->setEnabled(!any);
    chbProtNegot_->setEnabled(!any);
    protocolGroup_->setToolTip(any ? Q(Tr(kNeedsV2)) : QString());
}

} // namespace qx5
