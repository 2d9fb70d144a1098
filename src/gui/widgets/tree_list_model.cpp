/*
 * Presents a tree of shared rows to Qt's views, with the row's address as each index's internal
 * pointer. Structural changes go through the usual begin and end calls, and content changes are
 * signalled for every row that shares the content. Between the update brackets these signals are
 * withheld and one model reset stands for them all. Two side tables of raw row pointers, one for
 * shared contents and one for buttons, must be kept in step with the tree as rows come and go.
 */
#include "gui/widgets/tree_list_model.h"

#include "gui/widgets/qt_text.h"

#include <algorithm>
#include <utility>

namespace qx5 {

// The root is never shown itself: it stands for the invalid index and holds the top-level rows.
TreeListModel::TreeListModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_shared<TreeRow>()) {
    root_->expanded_ = true;
}

TreeListModel::~TreeListModel() = default;

// The search is binary, so the children must already be in the parent's order. After an order is
// set on a filled parent, or rows were added while sorting was blocked, a sort has to come first.
// The requested place counts only when no order applies.
std::size_t TreeListModel::InsertPosition(const TreeRow& parent, const TreeRow& row, Place place) const {
    const auto& children = parent.children_;
    if (parent.order_ && !sortingBlocked_) {
        // After the rows that are equal, so that equal rows keep the order in which they came.
        const auto at = std::upper_bound(children.begin(), children.end(), &row,
                                         [&](const TreeRow* a, const RowRef& b) { return parent.order_(*a, *b); });
        return static_cast<std::size_t>(at - children.begin());
    }
    return place == Place::first ? 0 : children.size();
}

RowRef TreeListModel::Insert(TreeRow& parent, RowRef row, Place place) {
    const std::size_t position = InsertPosition(parent, *row, place);
    row->parent_ = &parent;
    if (!Quiet())
        beginInsertRows(IndexOf(parent), static_cast<int>(position), static_cast<int>(position));
    parent.children_.insert(parent.children_.begin() + static_cast<std::ptrdiff_t>(position), row);
    Renumber(parent, position);
    // A clone is listed under the shared content here; its original was listed by `AddClone`
    // before.
    if (row->clone_)
        views_.emplace(row->content_.get(), row.get());
    if (HasButtons(*row))
        buttonRows_.insert(row.get());
    if (!Quiet())
        endInsertRows();
    // Only now, after the insertion is closed, does the view know an index for the row at which it
    // could place a widget.
    NoteButtons(*row);
    return row;
}

RowRef TreeListModel::Add(TreeRow& parent, RowContent content, Place place) {
    auto row = std::make_shared<TreeRow>();
    *row->content_ = std::move(content);
    return Insert(parent, std::move(row), place);
}

RowRef TreeListModel::AddClone(TreeRow& parent, const TreeRow& original, Place place) {
    // An original is listed with its first clone only. The check keeps a second clone from listing
    // it twice, which would signal each of its changes twice.
    if (!original.clone_ && !views_.contains(original.content_.get()))
        views_.emplace(original.content_.get(), &original);
    auto row = std::make_shared<TreeRow>();
    row->content_ = original.content_;
    row->clone_ = true;
    return Insert(parent, std::move(row), place);
}

// Each row caches its position, so that an index is made without searching the parent. The cache
// must be renewed from the first shifted child on after every insertion, removal or sort.
void TreeListModel::Renumber(TreeRow& parent, std::size_t from) {
    for (std::size_t i = from; i < parent.children_.size(); ++i)
        parent.children_[i]->index_ = static_cast<int>(i);
}

// Takes the row and everything below it out of both side tables. They hold raw pointers, so this
// has to happen before the rows can be destroyed.
void TreeListModel::Unlink(TreeRow& row) {
    for (const RowRef& child : row.children_)
        Unlink(*child);
    // Several rows may be listed under one content, so the entry is found by its row; erasing by
    // key would drop the clones' entries as well.
    const auto [first, last] = views_.equal_range(row.content_.get());
    for (auto it = first; it != last; ++it)
        if (it->second == &row) {
            views_.erase(it);
            break;
        }
    buttonRows_.erase(&row);
}

void TreeListModel::Remove(TreeRow& row) {
    // The root and rows already removed have no parent, and for them the call does nothing.
    TreeRow* parent = row.parent_;
    if (!parent)
        return;
    const int position = row.index_;
    if (!Quiet())
        beginRemoveRows(IndexOf(*parent), position, position);
    Unlink(row);
    const RowRef keep = parent->children_[static_cast<std::size_t>(position)]; // until the model is consistent
    parent->children_.erase(parent->children_.begin() + position);
    Renumber(*parent, static_cast<std::size_t>(position));
    keep->parent_ = nullptr;
    if (!Quiet())
        endRemoveRows();
}

void TreeListModel::RemoveChildren(TreeRow& row) {
    if (row.children_.empty())
        return;
    if (!Quiet())
        beginRemoveRows(IndexOf(row), 0, static_cast<int>(row.children_.size()) - 1);
    std::vector<RowRef> keep;
    // The children leave the tree in one step but live on in the local vector until the removal
    // has been announced as finished.
    keep.swap(row.children_);
    for (const RowRef& child : keep) {
        Unlink(*child);
        child->parent_ = nullptr;
    }
    if (!Quiet())
        endRemoveRows();
}

// A given position counts as the row's index after the move. Moving A to position 2 among A, B, C,
// D gives B, C, A, D.
void TreeListModel::Move(TreeRow& row, TreeRow& newParent, std::optional<std::size_t> position) {
    TreeRow* oldParent = row.parent_;
    if (!oldParent)
        return;
    const auto from = static_cast<std::size_t>(row.index_);
    const bool same = oldParent == &newParent;
    std::size_t to = position ? *position : InsertPosition(newParent, row, Place::last);
    if (!position && same && to > from)
        --to; // the position was found with the row still in place
    // Within the same parent the row itself leaves a gap, so among four children the last possible
    // position is 3, not 4.
    to = std::min(to, newParent.children_.size() - (same ? 1 : 0));
    if (same && to == from)
        return;
    // Qt counts the destination with the row still in its old place. For a move from 0 to 2 under
    // one parent it has to be told 3, while the insertion below, done after the erasure, uses 2.
    const std::size_t destination = same && to > from ? to + 1 : to;
    if (!Quiet())
        beginMoveRows(IndexOf(*oldParent), static_cast<int>(from), static_cast<int>(from), IndexOf(newParent),
                      static_cast<int>(destination));
    // The erasure drops the parent's hold on the row, and this reference keeps it alive until it
    // is inserted again.
    RowRef keep = oldParent->children_[from];
    oldParent->children_.erase(oldParent->children_.begin() + static_cast<std::ptrdiff_t>(from));
    Renumber(*oldParent, 0);
    newParent.children_.insert(newParent.children_.begin() + static_cast<std::ptrdiff_t>(to), keep);
    keep->parent_ = &newParent;
    Renumber(newParent, 0);
    if (!Quiet())
        endMoveRows();
}

void TreeListModel::Update(TreeRow& row, const std::function<void(RowContent&)>& change) {
    // Read through a const reference, because the other access operator allocates the cells of a
    // row that has none. The reference stays good across the change, since the content object is
    // altered in place.
    const RowCells<CellButton>& buttons = std::as_const(*row.content_).buttons;
    const std::array<bool, RowContent::kColumns> hadButtons{buttons[0].has_value(), buttons[1].has_value(),
                                                            buttons[2].has_value()};
    change(*row.content_);
    // A row whose buttons are taken away stays in the set; that is harmless, as `NoteButtons`
    // looks at the cells themselves.
    if (HasButtons(row))
        ForEachView(row, [this](const TreeRow& view) { buttonRows_.insert(&view); });
    Changed(row);
    // The view is told only when a column had no button before and has one now. Replacing an
    // existing button alone does not call `onButton`.
    for (int column = 0; column < RowContent::kColumns; ++column)
        if (!hadButtons[static_cast<std::size_t>(column)] && buttons[static_cast<std::size_t>(column)])
            NoteButtons(row);
}

void TreeListModel::ForEachView(const TreeRow& row, const std::function<void(const TreeRow&)>& visit) const {
    // No entry means that no clone shares the content, so the row is its own only view.
    const auto [first, last] = views_.equal_range(row.content_.get());
    if (first == last) {
        visit(row);
        return;
    }
    for (auto it = first; it != last; ++it)
        visit(*it->second);
}

void TreeListModel::Changed(const TreeRow& row) {
    // The reset at the end of the bracket makes the views read everything again.
    if (Quiet())
        return;
    ForEachView(row,
                [this](const TreeRow& view) { Q_EMIT dataChanged(IndexOf(view, 0), IndexOf(view, Columns() - 1)); });
}

// The flag belongs to this row alone, unlike the content, so a clone can be expanded while its
// original is not.
void TreeListModel::SetExpanded(TreeRow& row, bool expanded) {
    row.expanded_ = expanded;
    Changed(row);
}

bool TreeListModel::HasButtons(const TreeRow& row) {
    return std::as_const(*row.content_).buttons.Any();
}

void TreeListModel::NoteButtons(const TreeRow& row) {
    if (!onButton || Quiet())
        return;
    for (int column = 0; column < RowContent::kColumns; ++column)
        if (std::as_const(*row.content_).buttons[static_cast<std::size_t>(column)])
            onButton(row, column);
}

// Stores the order without applying it: children already there stay where they are until `Sort`.
void TreeListModel::SetOrder(TreeRow& parent, RowOrder order) {
    parent.order_ = std::move(order);
}

void TreeListModel::Sort(TreeRow& parent) {
    if (!parent.order_ || parent.children_.size() < 2)
        return;
    const auto less = [&](const RowRef& a, const RowRef& b) { return parent.order_(*a, *b); };
    // Children already in order cost no layout signals.
    if (std::is_sorted(parent.children_.begin(), parent.children_.end(), less))
        return;
    if (Quiet()) {
        std::stable_sort(parent.children_.begin(), parent.children_.end(), less);
        Renumber(parent, 0);
        return;
    }
    Q_EMIT layoutAboutToBeChanged({IndexOf(parent)}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Persistent indexes hold row numbers that the sort makes stale. The rows are noted by address
    // beforehand, and new indexes are made from them once they are renumbered.
    std::vector<std::pair<TreeRow*, int>> kept;
    for (const QModelIndex& index : before)
        kept.emplace_back(RowAt(index), index.column());
    std::stable_sort(parent.children_.begin(), parent.children_.end(), less);
    Renumber(parent, 0);
    QModelIndexList after;
    for (const auto& [row, column] : kept)
        after.append(row ? IndexOf(*row, column) : QModelIndex());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({IndexOf(parent)}, QAbstractItemModel::VerticalSortHint);
}

void TreeListModel::SortAll() {
    // An explicit stack rather than recursion, so the depth of the tree does not matter. Rows
    // without children are left out, as there is nothing in them to sort.
    std::vector<TreeRow*> pending{root_.get()};
    while (!pending.empty()) {
        TreeRow* row = pending.back();
        pending.pop_back();
        Sort(*row);
        for (const RowRef& child : row->children_)
            if (!child->children_.empty())
                pending.push_back(child.get());
    }
}

void TreeListModel::BeginUpdate() {
    // Brackets may be nested; only the outermost pair begins and ends the reset.
    if (updates_++ == 0)
        beginResetModel();
}

void TreeListModel::EndUpdate() {
    // An end without a beginning is ignored, so the counter never falls below zero.
    if (updates_ == 0 || --updates_ > 0)
        return;
    endResetModel();
    // The view has dropped its cell widgets with the reset: every button is placed again. Only the few rows that
    // have one are visited, not the whole tree, which a replay makes large.
    if (!onButton)
        return;
    // The callback may change the tree. The loop therefore runs over a copy and checks that each
    // row is still listed before touching it, since a removed row may be gone.
    const std::vector<const TreeRow*> rows(buttonRows_.begin(), buttonRows_.end());
    for (const TreeRow* row : rows)
        if (buttonRows_.contains(row))
            NoteButtons(*row);
}

QModelIndex TreeListModel::IndexOf(const TreeRow& row, int column) const {
    // Qt takes the invalid index for the top level, which is what the root is. A removed row gets
    // it too, so callers must not read it as a place in the tree.
    if (&row == root_.get() || !row.parent_)
        return {};
    return createIndex(row.index_, column, const_cast<TreeRow*>(&row));
}

TreeRow* TreeListModel::RowAt(const QModelIndex& index) const {
    // Gives null for the invalid index, not the root; callers that mean the top level choose the
    // root themselves.
    return index.isValid() ? static_cast<TreeRow*>(index.internalPointer()) : nullptr;
}

QModelIndex TreeListModel::index(int row, int column, const QModelIndex& parent) const {
    const TreeRow* owner = parent.isValid() ? RowAt(parent) : root_.get();
    if (row < 0 || column < 0 || column >= Columns() || static_cast<std::size_t>(row) >= owner->children_.size())
        return {};
    return createIndex(row, column, owner->children_[static_cast<std::size_t>(row)].get());
}

QModelIndex TreeListModel::parent(const QModelIndex& child) const {
    const TreeRow* row = RowAt(child);
    if (!row || !row->parent_ || row->parent_ == root_.get())
        return {};
    return IndexOf(*row->parent_);
}

int TreeListModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only the first column has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TreeRow* owner = parent.isValid() ? RowAt(parent) : root_.get();
    return static_cast<int>(owner->children_.size());
}

std::string TreeListModel::Text(const TreeRow& row, int column) const {
    const RowContent& content = *row.content_;
    // Only a missing result falls back to the stored text; a computed empty string is shown as it
    // is.
    if (content.text)
        if (auto text = content.text(row, column))
            return *text;
    // The caption is kept apart from the other texts, so column 2 reads `texts[1]`.
    return column == 0 ? content.caption : content.texts[static_cast<std::size_t>(column - 1)];
}

QVariant TreeListModel::data(const QModelIndex& index, int role) const {
    const TreeRow* row = RowAt(index);
    if (!row)
        return {};
    const RowContent& content = *row->content_;
    const int column = index.column();
    const auto cell = static_cast<std::size_t>(column);
    const auto marks = [&content] {
        return QVariantList{static_cast<int>(content.marks[0]), static_cast<int>(content.marks[1])};
    };
    // Has to come before the roles below: the cell arrays have three entries, and this column's
    // index is 3.
    if (column >= RowContent::kColumns) // the marks column
        return role == MarksRole ? marks() : role == PainterRole ? static_cast<int>(content.painter) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Columns under the caption stay blank. With a span of 2, column 1 gives nothing and
        // column 2 shows its text.
        if (column > 0 && column < content.span)
            return {};
        return Q(Text(*row, column));
    case Qt::ToolTipRole: {
        std::string tip = content.hint ? content.hint(*row, column) : std::string();
        // Without a hint of its own, a cell shows its whole text, which a narrow column cuts off.
        if (tip.empty() && (column == 0 || column >= content.span))
            tip = Text(*row, column);
        return tip.empty() ? QVariant() : QVariant(Q(tip));
    }
    case Qt::DecorationRole:
        return column == 0 && content.image != Ico::none ? QVariant(Icon(content.image)) : QVariant();
    case Qt::ForegroundRole: return content.foreground ? QVariant::fromValue(*content.foreground) : QVariant();
    case Qt::CheckStateRole:
        if (column == 0 && content.checked)
            return *content.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case SpanRole: return column == 0 ? content.span : 1;
    case PainterRole: return static_cast<int>(content.painter);
    // The marks go either beside the caption or into their own column, never both.
    case MarksRole: return column == 0 && !marksHeader_ ? marks() : QVariant();
    case ProgressRole:
        // Whoever reads this role relies on the order: maximum, position, marquee, text.
        if (const auto& progress = content.progress[cell])
            return QVariantList{QVariant::fromValue<qlonglong>(progress->maximum),
                                QVariant::fromValue<qlonglong>(progress->position), progress->marquee,
                                Q(progress->text)};
        return {};
    case ButtonRole: return content.buttons[cell] ? Q(content.buttons[cell]->caption) : QVariant();
    default: return {};
    }
}

bool TreeListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TreeRow* row = RowAt(index);
    if (!row || role != Qt::CheckStateRole || !row->content_->checked)
        return false;
    // Any state other than checked, the partial one included, is stored as unchecked. Clones share
    // the content, so their boxes change along with this one.
    row->content_->checked = value.toInt() == Qt::Checked;
    Changed(*row);
    return true;
}

Qt::ItemFlags TreeListModel::flags(const QModelIndex& index) const {
    const TreeRow* row = RowAt(index);
    if (!row)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && row->content_->checked)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void TreeListModel::SetHeaders(std::vector<std::string> headers) {
    headers_ = std::move(headers);
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, Columns() - 1);
}

void TreeListModel::SetFirstHeader(std::string header) {
    firstHeader_ = std::move(header);
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

void TreeListModel::SetMarksColumn(std::string header) {
    if (!marksHeader_) {
        beginInsertColumns({}, RowContent::kColumns, RowContent::kColumns);
        // Set between the two calls because the column count is derived from it. An empty header
        // makes a column as well.
        marksHeader_ = std::move(header);
        endInsertColumns();
    } else {
        marksHeader_ = std::move(header);
        Q_EMIT headerDataChanged(Qt::Horizontal, RowContent::kColumns, RowContent::kColumns);
    }
}

std::optional<int> TreeListModel::MarksColumn() const {
    return marksHeader_ ? std::optional(RowContent::kColumns) : std::nullopt;
}

QVariant TreeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Asked first, because the marks column's header is not in `headers_` and the range check
    // below could reject its section.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && marksHeader_ && section == RowContent::kColumns)
        return Q(*marksHeader_);
    // `headers_` begins with the second column, so two entries cover sections 1 and 2, and a
    // section equal to the size is still valid.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        static_cast<std::size_t>(section) > headers_.size())
        return {};
    if (section == 0)
        return firstHeader_.empty() ? QVariant() : QVariant(Q(firstHeader_));
    return Q(headers_[static_cast<std::size_t>(section - 1)]);
}

} // namespace qx5
