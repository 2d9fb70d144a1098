// The page on which operators keep the translation tables that mapping scripts read with UserLookup.
#include "gui/options/user_lookup_page.h"

#include "common/dialogs/my_windows.h"
#include "edi/convert/user_lookup_lists.h"
#include "gui/widgets/ask_yes_no.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Names, keys and values are held as ANSI text in data_ and shown as Unicode; this is the way out,
// ToAnsiTrimmed the way back.
QString FromAnsi(AnsiView text) {
    return Q(ToUtf8(text));
}

// Every name, key and value passes through here on its way to data_. Text typed with blanks around
// it is thus stored, and later found again, in its trimmed form.
AnsiString ToAnsiTrimmed(const QString& text) {
    return ToAnsi(text.trimmed().toStdString());
}

// The visible key changes as soon as the user edits it, so the old one is kept apart to find the
// entry by.
constexpr int kStoredKey = Qt::UserRole; ///< the key under which an entry's row is stored

} // namespace

// The widgets are children of the page and deleted by Qt, so the raw pointers own nothing. Only
// data_ is owned by the page itself.
UserLookupPage::UserLookupPage()
    : data_(std::make_unique<UserLookupLists>()), lists_(new QListWidget(this)), entries_(new QTreeWidget(this)),
      entryPanel_(new QWidget(this)), addKey_(new QLineEdit(this)), addValue_(new QLineEdit(this)),
      addList_(new QAction(Q(TrEdi("Add new list")), this)),
      deleteList_(new QAction(Q(TrEdi("Delete selected list")), this)) {
    lists_->setSortingEnabled(true);
    lists_->setContextMenuPolicy(Qt::CustomContextMenu);
    entries_->setColumnCount(2);
    entries_->setHeaderLabels({Q(TrEdi("Key")), Q(TrEdi("Value"))});
    entries_->setRootIsDecorated(false);
    entries_->setSortingEnabled(true);
    entries_->sortByColumn(0, Qt::AscendingOrder);
    entries_->header()->setSectionResizeMode(QHeaderView::Stretch);
    entries_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

    auto* remove = new QPushButton(Q(TrEdi("Delete")), entryPanel_);
    auto* add = new QPushButton(Q(TrEdi("Add")), entryPanel_);
    addKey_->setPlaceholderText(Q(TrEdi("Key")));
    addValue_->setPlaceholderText(Q(TrEdi("Value")));
    auto* adding = new QHBoxLayout;
    adding->addWidget(addKey_, 1);
    adding->addWidget(addValue_, 2);
    adding->addWidget(add);
    auto* panel = new QVBoxLayout(entryPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(entries_, 1);
    panel->addWidget(remove, 0, Qt::AlignLeft);
    panel->addLayout(adding);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(lists_, 1);
    layout->addWidget(entryPanel_, 3);

    connect(addList_, &QAction::triggered, this, [this] { AskForList(); });
    connect(deleteList_, &QAction::triggered, this, [this] { DeleteSelectedList(); });
    connect(lists_, &QListWidget::currentTextChanged, this, [this] { ShowSelectedList(); });
    // For a scrolling view, Qt gives this position in viewport coordinates, hence the mapping
    // through viewport(). The local menu does not own the two actions, so they outlive it.
    connect(lists_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        menu.addAction(addList_);
        menu.addAction(deleteList_);
        menu.exec(lists_->viewport()->mapToGlobal(at));
    });
    // This signal also fires for changes made by code, so each method that alters rows blocks the
    // signals of entries_ first.
    connect(entries_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { CommitEntry(*item); });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteSelectedEntry(); });
    connect(add, &QPushButton::clicked, this, [this] { AddEntry(addKey_->text(), addValue_->text()); });
    connect(addValue_, &QLineEdit::returnPressed, add, &QPushButton::click);
}

// Defined here, where UserLookupLists is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
UserLookupPage::~UserLookupPage() = default;

void UserLookupPage::BeforeShow(QToolBar& toolBar) {
    AddToolSeparator(toolBar);
    AddToolButton(toolBar, *addList_);
    AddToolButton(toolBar, *deleteList_);
}

// Fills the list names from data_. The widget sorts them, so row 0 is the first in sort order, not
// the first that Names() returned.
void UserLookupPage::Loaded() {
    lists_->clear();
    for (const AnsiString& name : data_->Names())
        lists_->addItem(FromAnsi(name));
    if (lists_->count() > 0)
        lists_->setCurrentRow(0);
    // Without any list no row gets selected, and the entry panel must still be hidden.
    ShowSelectedList();
}

// A failure is shown and goes no further; the edits remain in data_.
void UserLookupPage::Saved() {
    try {
        data_->Save();
    } catch (const std::exception& error) {
        MyWin().ShowError(Format(TrEdi("The UserLookup lists could not be saved: %s"), error.what()));
    }
}

void UserLookupPage::AskForList() {
    bool ok = false;
    const QString name = QInputDialog::getText(
        this, Q(TrEdi("List name")), Q(TrEdi("Enter a name for the new UserLookup list.")), QLineEdit::Normal, {}, &ok);
    if (ok)
        AddList(name);
}

// Changes data_ first, so a refused name leaves the widgets as they were.
bool UserLookupPage::AddList(const QString& name) {
    try {
        data_->AddList(ToAnsiTrimmed(name));
    } catch (const Exception& refused) {
        MyWin().ShowError(refused.what());
        return false;
    }
    auto* item = new QListWidgetItem(name.trimmed());
    lists_->addItem(item);
    // Selected by item, not by row, because sorting decides where the new item lands. The
    // selection change then shows the still empty list.
    lists_->setCurrentItem(item);
    addKey_->setFocus();
    Changed();
    return true;
}

// Returns without asking when nothing is selected, and without a change when the user declines.
void UserLookupPage::DeleteSelectedList() {
    QListWidgetItem* item = lists_->currentItem();
    if (!item ||
        !MyWin().Confirm(Format(TrEdi("Permanently delete the selected list \"%s\"?"), item->text().toStdString()), {},
                         TrEdi("Delete selected?")))
        return;
    // Must come before the item is deleted, as the name is read from it.
    data_->DeleteList(ToAnsiTrimmed(item->text()));
    delete item;
    // Once the last list is gone, this hides the entry panel and disables the delete action.
    ShowSelectedList();
    Changed();
}

// Rebuilds the rows from data_ for the current list, or hides the panel if there is none.
void UserLookupPage::ShowSelectedList() {
    // AddRow sets data on rows already in the tree, which would emit itemChanged and send each
    // loaded entry through CommitEntry.
    const QSignalBlocker quiet(entries_);
    entries_->clear();
    const QListWidgetItem* list = lists_->currentItem();
    entryPanel_->setVisible(list != nullptr);
    deleteList_->setEnabled(list != nullptr);
    if (!list)
        return;
    // With sorting off the rows are simply appended; switching it on again sorts them once.
    entries_->setSortingEnabled(false);
    for (const UserLookupLists::Entry& entry : data_->Entries(ToAnsiTrimmed(list->text())))
        AddRow(FromAnsi(entry.key), FromAnsi(entry.value));
    entries_->setSortingEnabled(true);
}

// The tree owns the new row. Callers block the signals of entries_ beforehand, since both calls
// below count as item changes.
QTreeWidgetItem* UserLookupPage::AddRow(const QString& key, const QString& value) {
    auto* row = new QTreeWidgetItem(entries_, {key, value});
    row->setData(0, kStoredKey, key);
    // Tree items are not editable by default.
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    return row;
}

// Stores the entry before showing it, so a refused one leaves both the rows and the input fields
// untouched. A blank key is ignored without a message.
void UserLookupPage::AddEntry(const QString& key, const QString& value) {
    const QListWidgetItem* list = lists_->currentItem();
    if (!list || key.trimmed().isEmpty())
        return;
    try {
        data_->SetValue(ToAnsiTrimmed(list->text()), {ToAnsiTrimmed(key), ToAnsiTrimmed(value)});
    } catch (const Exception& refused) {
        MyWin().ShowError(refused.what());
        return;
    }
    // An entry without a value is shown, but not stored.
    const QSignalBlocker quiet(entries_);
    entries_->clearSelection();
    AddRow(key.trimmed(), value.trimmed());
    addKey_->clear();
    addValue_->clear();
    addKey_->setFocus();
    Changed();
}

// Runs after the user has edited a cell. If "A" is changed to " B ", the entry is looked up under
// "A" and replaced by one with the key "B"; the row then shows "B" and remembers it as its stored
// key.
void UserLookupPage::CommitEntry(QTreeWidgetItem& row) {
    const QListWidgetItem* list = lists_->currentItem();
    if (!list)
        return;
    const QString stored = row.data(0, kStoredKey).toString();
    // The setText and setData calls below would otherwise emit itemChanged and enter this method
    // again.
    const QSignalBlocker quiet(entries_);
    try {
        data_->ReplaceEntry(ToAnsiTrimmed(list->text()), ToAnsiTrimmed(stored),
                            {ToAnsiTrimmed(row.text(0)), ToAnsiTrimmed(row.text(1))});
    } catch (const Exception& refused) {
        row.setText(0, stored);
        MyWin().ShowError(refused.what());
        return;
    }
    row.setText(0, row.text(0).trimmed());
    row.setText(1, row.text(1).trimmed());
    // Without this the next edit or deletion would look for a key that no longer exists.
    row.setData(0, kStoredKey, row.text(0));
    Changed();
}

void UserLookupPage::DeleteSelectedEntry() {
    const QListWidgetItem* list = lists_->currentItem();
    QTreeWidgetItem* row = entries_->currentItem();
    if (!list || !row)
        return;
    // Uses the stored key, under which data_ knows the entry.
    data_->DeleteEntry(ToAnsiTrimmed(list->text()), ToAnsiTrimmed(row->data(0, kStoredKey).toString()));
    // The position has to be taken while the row is still in the tree.
    const int index = entries_->indexOfTopLevelItem(row);
    delete row;
    // Selects the row that moved up, or the new last one. Of three rows, deleting index 2 leaves
    // two, and min(2, 1) selects index 1; deleting index 0 selects index 0 again.
    if (const int count = entries_->topLevelItemCount(); count > 0)
        entries_->setCurrentItem(entries_->topLevelItem(std::min(index, count - 1)));
    // A deletion is a change like any other: without it, leaving the page would drop it without asking.
    Changed();
}

OptionSheet UserLookupOptionSheet() {
    return {.id = "EDIUserLookup",
            .parentId = "EDI",
            .caption = [] { return TrEdi("Edit UserLookup lists"); },
            .treeCaption = [] { return TrEdi("UserLookup"); },
            .image = Ico::edi,
            .callOptionsChanged = false,
            .createFrame = [] { return std::make_unique<UserLookupPage>(); }};
}

} // namespace qx5
