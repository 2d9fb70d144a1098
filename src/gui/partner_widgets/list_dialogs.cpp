/*
 * Provides two modal list dialogs: one picks a single row, the other moves entries between an
 * available and a chosen list. The mover keeps the entries' objects in one vector and gives each
 * list item its index there, so moving an item between the lists never touches the object. Loading
 * fills both lists and the vector, the buttons and double clicks move items, and reading the right
 * list turns the indexes back into objects. The caller's list is replaced only when the dialog is
 * accepted.
 */
#include "gui/partner_widgets/list_dialogs.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr auto kPlaceholder = "%dmy%";

QDialogButtonBox* OkCancel(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Q(Tr("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Q(Tr("Cancel")));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

} // namespace

TfmSelectFromList::TfmSelectFromList(QWidget* parent) : QDialog(parent), list_(new QListWidget) {
    setMinimumSize(300, 300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(OkCancel(*this));
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Still gives the current row after Cancel, so the caller has to look at the result of exec first.
int TfmSelectFromList::SelectedIndex() const {
    return list_->currentRow();
}

// Preselects the first row, so that OK without a click gives row 0; an empty list stays at -1.
int TfmSelectFromList::exec() {
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    return QDialog::exec();
}

TListMover::TListMover(QWidget* parent)
    : QDialog(parent), help1_(new QLabel(kPlaceholder)), help2_(new QLabel(kPlaceholder)),
      sourceText_(new QLabel(kPlaceholder)), destText_(new QLabel(kPlaceholder)), source_(new QListWidget),
      dest_(new QListWidget) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    for (QLabel* help : {help1_, help2_}) {
        help->setWordWrap(true);
        // Keeps Qt from reading a help text with angle brackets as rich text.
        help->setTextFormat(Qt::PlainText);
    }
    for (QListWidget* list : {source_, dest_})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    const std::pair<const char*, void (TListMover::*)()> moves[] = {{">>", &TListMover::IncludeAll},
                                                                    {">", &TListMover::Include},
                                                                    {"<", &TListMover::Exclude},
                                                                    {"<<", &TListMover::ExcludeAll}};
    for (const auto& [caption, move] : moves) {
        auto* button = new QPushButton(caption);
        button->setFixedWidth(40);
        // The lambda copies the member pointer, since the table is gone once the constructor
        // returns.
        connect(button, &QPushButton::clicked, this, [this, move] { (this->*move)(); });
        middle->addWidget(button);
    }
    middle->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(sourceText_, 0, 0);
    grid->addWidget(destText_, 0, 2);
    grid->addWidget(source_, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(dest_, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help1_);
    layout->addWidget(help2_);
    layout->addLayout(grid, 1);
    layout->addWidget(OkCancel(*this));
    resize(470, 306);

    connect(source_, &QListWidget::itemDoubleClicked, this, [this] { Include(); });
    connect(dest_, &QListWidget::itemDoubleClicked, this, [this] { Exclude(); });
}

void TListMover::Load(const ListEntries& source, const ListEntries& dest, bool useNumbers) {
    // Called before anything is cleared, so that a throw leaves the lists shown as they were.
    const ListMoverLists lists = LoadListMover(source, dest, useNumbers);
    source_->clear();
    dest_->clear();
    objects_.clear();
    const auto add = [this](QListWidget& list, const ListEntry& entry) {
        auto* item = new QListWidgetItem(Q(entry.text));
        // The index is the size before the push. It runs on over both lists: with three available
        // entries, the first chosen one gets 3.
        item->setData(Qt::UserRole, static_cast<int>(objects_.size()));
        objects_.push_back(entry.object);
        list.addItem(item);
    };
    for (const ListEntry& entry : lists.available)
        add(*source_, entry);
    for (const ListEntry& entry : lists.chosen)
        add(*dest_, entry);
}

ListEntries TListMover::Chosen() const {
    ListEntries chosen;
    for (int row = 0; row < dest_->count(); ++row) {
        const QListWidgetItem& item = *dest_->item(row);
        // Relies on items made by Load; one without the index would read as 0 and take the first
        // object.
        chosen.push_back({item.text().toStdString(), objects_.at(item.data(Qt::UserRole).toInt())});
    }
    return chosen;
}

int TListMover::LoadAndDisplay(const ListEntries& source, ListEntries& dest, bool useNumbers) {
    Load(source, dest, useNumbers);
    const int result = exec();
    if (result == QDialog::Accepted)
        dest = Chosen();
    return result;
}

namespace {

/// Where the text goes in a list sorted as `LoadListMover` sorts.
int SortedRow(const QListWidget& list, const QString& text) {
    // Stops at the first greater text, so the list must already be sorted. An equal text goes
    // after its equals: "beta" into "alpha", "Beta", "gamma" gives row 2.
    int row = 0;
    while (row < list.count() && QString::compare(list.item(row)->text(), text, Qt::CaseInsensitive) <= 0)
        ++row;
    return row;
}

/// Moves the items, selected or all: appended in their order, or sorted in.
void MoveItems(QListWidget& from, QListWidget& to, bool all, bool sorted) {
    // The row advances only past items that stay, because taking one moves the next into its
    // place. With A and B of A, B, C selected, both are taken at row 0 and C is then skipped.
    for (int row = 0; row < from.count();) {
        if (!all && !from.item(row)->isSelected()) {
            ++row;
            continue;
        }
        // takeItem hands the item over without deleting it, and insertItem gives it to the other
        // list, its index still attached.
        QListWidgetItem* item = from.takeItem(row);
        to.insertItem(sorted ? SortedRow(to, item->text()) : to.count(), item);
    }
    from.clearSelection();
    to.clearSelection();
}

} // namespace

// Appends in the order of the left list, not the order of the clicks, below what is already
// chosen.
void TListMover::Include() {
    MoveItems(*source_, *dest_, false, false);
}

void TListMover::Exclude() {
    MoveItems(*dest_, *source_, false, true);
}

void TListMover::IncludeAll() {
    MoveItems(*source_, *dest_, true, false);
}

void TListMover::ExcludeAll() {
    MoveItems(*dest_, *source_, true, true);
}

} // namespace qx5
