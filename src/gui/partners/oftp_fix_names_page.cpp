/*
 * Shows the rules in a tree and turns the operator's clicks into calls on `list_`. Each change
 * goes to `list_` first, and Show then rebuilds the tree from it, so a tree row and the entry of
 * Rows() at the same index are the same rule. Selected, and with it editing and deleting, relies
 * on that match. Values reads `list_` and does not consult the tree.
 */
#include "gui/partners/oftp_fix_names_page.h"

#include "gui/partners/fix_name_dialog.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace qx5 {

OftpFixNamesPage::OftpFixNamesPage() : lsvFixNames_(new QTreeWidget) {
    lsvFixNames_->setRootIsDecorated(false);
    lsvFixNames_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsvFixNames_->setHeaderLabels(
        {Q(Tr("Description")), Q(Tr("File mask")), Q(Tr("Fix file name")), Q(Tr("SFID")), Q(Tr("Own SFID"))});
    // The four texts share the width, so that every column stays in sight; the own SFID keeps its 100 pixels.
    QHeaderView& header = *lsvFixNames_->header();
    header.setStretchLastSection(false);
    for (int column = 0; column < OftpFixNameList::kColumns - 1; ++column)
        header.setSectionResizeMode(column, QHeaderView::Stretch);
    header.resizeSection(OftpFixNameList::kColumns - 1, 100);
    header.setSectionsClickable(true);
    // The header only draws the arrow. The tree's own sorting stays off, because items it moved by
    // itself would no longer match the indexes of `list_`.
    header.setSortIndicatorShown(true);
    connect(&header, &QHeaderView::sectionClicked, this, [this](int column) {
        list_.SortBy(column);
        Show();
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
        // connect copies the function object, so the handler still works after the local array is
        // gone.
        connect(button, &QToolButton::clicked, this, run);
        tools->addWidget(button);
    }
    tools->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(lsvFixNames_, 1);
}

void OftpFixNamesPage::Load(const OftpFixNameValues& values) {
    list_.Load(values.fixedNames);
    Show();
}

OftpFixNameValues OftpFixNamesPage::Values() const {
    return {.fixedNames = list_.Stored()};
}

void OftpFixNamesPage::Show() {
    // clear deletes the old items, so a pointer to one must not be kept across this call.
    lsvFixNames_->clear();
    for (const OftpFixNameList::Row& row : list_.Rows()) {
        QStringList texts;
        for (const std::string& text : OftpFixNameList::Texts(row.line))
            texts.push_back(Q(text));
        new QTreeWidgetItem(lsvFixNames_, texts);
    }
    lsvFixNames_->header()->setSortIndicator(list_.SortColumn(),
                                             list_.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

std::optional<std::size_t> OftpFixNamesPage::Selected() const {
    // Without a current item the lookup gives -1, which becomes an empty result; 0 is the first
    // row and cannot stand for none.
    const int index = lsvFixNames_->indexOfTopLevelItem(lsvFixNames_->currentItem());
    return index < 0 ? std::nullopt : std::optional(static_cast<std::size_t>(index));
}

void OftpFixNamesPage::EditFixName(bool addNew) {
    // Empty stands for a new rule, so Edit without a current row also takes the path that ends in
    // Add.
    const std::optional<std::size_t> selected = addNew ? std::nullopt : Selected();
    TfmEditFixName dialog(this);
    if (selected) {
        // A copy, so that blanking `ownSFID` or cancelling the dialog leaves the listed rule as it
        // was.
        TFixNameLine line = list_.Rows()[*selected].line;
        line.ownSFID = {}; // the dialog shows the own ID by its index
        dialog.SetLine(line);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (selected)
        list_.Replace(*selected, dialog.Line()); // an edited rule keeps its place
    else
        list_.Add(dialog.Line());
    Show();
}

void OftpFixNamesPage::DeleteFixName() {
    if (const std::optional<std::size_t> selected = Selected()) {
        list_.Remove(*selected);
        Show();
    }
}

} // namespace qx5
