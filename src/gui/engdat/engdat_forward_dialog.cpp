/*
 * Edits the settings for the automatic sorting of ENGDAT messages in a modal dialog. ShowSettings
 * runs the round trip: ShowOptions fills the widgets, the operator works on them, and Options
 * reads them back into a new settings value that is saved only after OK. The list widget itself is
 * the working copy of the rules, while the name and path edits are just the input for its Add and
 * Change buttons. Cancel therefore needs no undo, as the stored settings are not touched before
 * saving.
 */
#include "gui/engdat/engdat_forward_dialog.h"

#include "common/dialogs/my_windows.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// In the order of `TEngForwardSearch`.
constexpr std::array kSortBy{TrNoop("Forwarding address (UNB)"), TrNoop("Reply address (UNB)"),
                             TrNoop("Department sender (SDE)"), TrNoop("Department receiver (RDE)"),
                             TrNoop("ENGDAT filename")};

// The button has no parent yet; it gets one when the layout it is put into belongs to a widget,
// and is then deleted with that widget.
QPushButton* Button(const std::string& caption, const char* name) {
    auto* button = new QPushButton(Q(caption));
    button->setObjectName(name);
    return button;
}

} // namespace

// The edits, check boxes and list are created without a parent and pass to the dialog when the
// outer layout takes them in. The button group is not a widget and no layout would adopt it, so it
// is given the dialog as parent directly.
TfmEngForward::TfmEngForward(QWidget* parent)
    : QDialog(parent), cbActive(new QCheckBox(Q(Tr("Sorting enabled")))), rGrSortBy(new QButtonGroup(this)),
      edName(new QLineEdit), edPath(new QLineEdit), cbPack(new QCheckBox(Q(Tr("Unpack / Rename")))),
      lvAssigned(new QTreeWidget) {
    setWindowTitle(Q(Tr("Automatic sorting of ENGDAT messages")));
    cbActive->setObjectName("cbActive");
    cbPack->setObjectName("cbPack");
    edName->setObjectName("edName");
    edPath->setObjectName("edPath");
    lvAssigned->setObjectName("lvAssigned");

    auto* sortBy = new QGroupBox(Q(Tr("Sort by")));
    auto* sortByLayout = new QVBoxLayout(sortBy);
    for (std::size_t i = 0; i < kSortBy.size(); ++i) {
        auto* item = new QRadioButton(Q(Tr(kSortBy[i])));
        item->setObjectName(Q(Format("rGrSortBy%d", i)));
        // The button's id is its position in kSortBy and at the same time the stored searchType:
        // id 2 is "Department sender (SDE)". ShowOptions and Options convert through this id
        // alone, so reordering the captions would change the meaning of saved settings.
        rGrSortBy->addButton(item, static_cast<int>(i));
        sortByLayout->addWidget(item);
    }

    QPushButton* btBrowse = Button("...", "btBrowse");
    // Keeps the button small: at most four times the width of its three dots in the current font.
    btBrowse->setMaximumWidth(btBrowse->fontMetrics().horizontalAdvance("...") * 4);
    QPushButton* btAdd = Button(Tr("Add"), "btAdd");
    QPushButton* btChange = Button(Tr("Change"), "btChange");
    QPushButton* btDelete = Button(Tr("Delete"), "btDelete");
    connect(btBrowse, &QPushButton::clicked, this, &TfmEngForward::btBrowseClick);
    connect(btAdd, &QPushButton::clicked, this, &TfmEngForward::btAddClick);
    connect(btChange, &QPushButton::clicked, this, &TfmEngForward::btChangeClick);
    connect(btDelete, &QPushButton::clicked, this, &TfmEngForward::btDeleteClick);

    auto* rule = new QGridLayout;
    rule->addWidget(new QLabel(Q(Tr("Name / Descriptor"))), 0, 0);
    rule->addWidget(edName, 0, 1, 1, 2);
    rule->addWidget(new QLabel(Q(Tr("Path"))), 1, 0);
    rule->addWidget(edPath, 1, 1);
    rule->addWidget(btBrowse, 1, 2);
    auto* ruleButtons = new QHBoxLayout;
    ruleButtons->addWidget(cbPack);
    ruleButtons->addStretch();
    ruleButtons->addWidget(btAdd);
    ruleButtons->addWidget(btChange);
    ruleButtons->addWidget(btDelete);
    rule->addLayout(ruleButtons, 2, 0, 1, 3);

    lvAssigned->setRootIsDecorated(false);
    // Several rows can be selected, yet filling the edits, changing and deleting all go through
    // SingleSelected and act only when exactly one row is.
    lvAssigned->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvAssigned->setHeaderLabels({Q(Tr("Name / Descriptor")), Q(Tr("Path"))});
    lvAssigned->header()->setStretchLastSection(true);
    lvAssigned->setColumnWidth(0, 160);
    // This signal comes from mouse clicks on a row. Moving the selection with the keyboard leaves
    // the edits as they are.
    connect(lvAssigned, &QTreeWidget::itemClicked, this, &TfmEngForward::lvAssignedClick);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Q(Tr("OK")));
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
    buttons->button(QDialogButtonBox::Cancel)->setText(Q(Tr("Cancel")));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
    // OK only closes the dialog with the result Accepted; reading and saving the options is left
    // to ShowSettings.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbActive);
    layout->addWidget(sortBy);
    layout->addLayout(rule);
    // The list is the one entry with a stretch factor, so it receives the extra height when the
    // dialog is enlarged.
    layout->addWidget(lvAssigned, 1);
    layout->addWidget(buttons);
    resize(520, 520);
}

void TfmEngForward::ShowSettings(TEngForward& forward, QWidget* parent) {
    TfmEngForward dialog(parent);
    dialog.ShowOptions(forward.Settings());
    // Closing the window by any way other than OK ends here, and the edited list disappears with
    // the local dialog.
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // Saving can throw, and an error is reported with its class name and message instead of
        // being passed on. The dialog has already closed at that point.
        forward.SaveOptions(dialog.Options());
    } catch (const Exception& error) {
        MyWin().ShowError(Format(Tr("Fatal error saving options: [%s] %s"), ClassName(error), error.what()));
    }
}

void TfmEngForward::ShowOptions(const EngForwardSettings& settings) {
    cbActive->setChecked(settings.active);
    cbPack->setChecked(settings.unpack);
    // button() returns null for an id without a button, and no radio button is checked then in a
    // new dialog. A stored 7, for example, shows no choice, and unless the operator makes one,
    // Options returns 0 for it.
    if (QAbstractButton* item = rGrSortBy->button(settings.searchType))
        item->setChecked(true);
    // Clearing first keeps a repeated call from listing the rules twice. Each new item appends
    // itself to the list given as its parent, which also owns it.
    lvAssigned->clear();
    for (const EngForwardRule& rule : settings.rules)
        new QTreeWidgetItem(lvAssigned, {Q(rule.name), Q(rule.path)});
}

// Builds the settings from the widgets alone, so it can be called at any time without changing
// anything. checkedId() is -1 when no radio button is checked, and the maximum turns that into 0,
// the first criterion.
EngForwardSettings TfmEngForward::Options() const {
    EngForwardSettings settings{.active = cbActive->isChecked(),
                                .unpack = cbPack->isChecked(),
                                .searchType = std::max(rGrSortBy->checkedId(), 0),
                                .rules = {}};
    // The rules are taken in the order of the list. Blanks around the texts are removed here and
    // not when a row is added, so " A1 " stays visible as typed but is returned as "A1".
    for (int i = 0; i < lvAssigned->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvAssigned->topLevelItem(i);
        settings.rules.push_back({item->text(0).trimmed().toStdString(), item->text(1).trimmed().toStdString()});
    }
    return settings;
}

// Null stands for no selection as well as for more than one row. The callers need no further
// distinction, as they do nothing in either case.
QTreeWidgetItem* TfmEngForward::SingleSelected() const {
    const QList<QTreeWidgetItem*> selected = lvAssigned->selectedItems();
    return selected.size() == 1 ? selected.front() : nullptr;
}

// When a click extends the selection to a second row, the edits keep the texts they had.
void TfmEngForward::lvAssignedClick() {
    if (const QTreeWidgetItem* item = SingleSelected()) {
        edName->setText(item->text(0));
        edPath->setText(item->text(1));
    }
}

// Both texts are required. The list is not searched for an equal name, so adding the same name
// twice gives two rows.
void TfmEngForward::btAddClick() {
    if (!edName->text().isEmpty() && !edPath->text().isEmpty())
        new QTreeWidgetItem(lvAssigned, {edName->text(), edPath->text()});
}

// The row is altered in place, which keeps its position and with it the order in which Options
// returns the rules.
void TfmEngForward::btChangeClick() {
    QTreeWidgetItem* item = SingleSelected();
    if (!item || edName->text().isEmpty() || edPath->text().isEmpty())
        return;
    item->setText(0, edName->text());
    item->setText(1, edPath->text());
}

void TfmEngForward::btDeleteClick() {
    // Deleting an item also takes it out of the tree, and deleting null does nothing, so no check
    // is needed for an empty or multiple selection.
    delete SingleSelected();
}

void TfmEngForward::btBrowseClick() {
    // The chooser starts in the path now in the edit and returns an empty string when cancelled,
    // in which case that path stays. A chosen directory reaches the list only through Add or
    // Change.
    const QString chosen = QFileDialog::getExistingDirectory(this, Q(Tr("Select directory")), edPath->text());
    if (!chosen.isEmpty())
        edPath->setText(chosen);
}

} // namespace qx5
