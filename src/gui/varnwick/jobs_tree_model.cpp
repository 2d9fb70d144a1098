/*
 * Serves a tree of time spans and jobs to Qt's views from two stores: span nodes, owned by their
 * parents from the root down, and job rows, owned by a map and pointed to by their day. `Add`
 * makes the missing spans from the top down and then puts the job's row in. An index carries the
 * node that owns its row, so `parent`, `NodeAt` and `RowAt` need no search. Rows and nodes also
 * keep their own place, which has to be renumbered before Qt is told that a change has ended.
 * `data` leads to `SpanData` or `JobData`, which make their values on demand.
 */
#include "gui/varnwick/jobs_tree_model.h"

#include "gui/widgets/qt_text.h"
#include "gui/widgets/tree_list_model.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {

using analysis::TTimeSpanItem;
using analysis::TTSIType;

/// A span's row. A day holds jobs, a week or month spans; the top holds spans only.
struct JobsTreeModel::Node {
    Node* parent = nullptr;
    // Read again whenever the picture is drawn, and its address is the key in `nodes_`, so the
    // span has to stay alive and in place until `Clear`.
    const TTimeSpanItem* span = nullptr;
    std::string caption;
    int index = 0; ///< among its parent's rows
    std::vector<std::unique_ptr<Node>> spans;
    std::vector<JobRow*> jobs;

    // Spans take the first row numbers and jobs follow: with 2 spans, row 1 is the second span and
    // row 3 the second job.
    int Rows() const { return static_cast<int>(spans.size() + jobs.size()); }
};

namespace {

/// Spans newest first; spans that begin together keep the order in which they came.
bool NewerFirst(const TTimeSpanItem& a, const TTimeSpanItem& b) {
    return a.StartDate() > b.StartDate();
}

/// A day's collecting job first, then the jobs by their time.
template <typename Row>
bool CollectingThenByTime(const Row& a, const Row& b) {
    // Only the sign of the ids counts here: id -5 at 10:00 stands before id 7 at 09:00, while id 0
    // is placed by its time like any other job.
    if ((a.id < 0) != (b.id < 0))
        return a.id < 0;
    return a.time < b.time;
}

} // namespace

JobsTreeModel::JobsTreeModel(TextOf text, QObject* parent)
    : QAbstractItemModel(parent), text_(std::move(text)), root_(std::make_unique<Node>()) {}

// Defined here, where `Node` is complete, because destroying a `unique_ptr<Node>` needs the whole
// type.
JobsTreeModel::~JobsTreeModel() = default;

// The names come in the order of the columns, so `status` stands over the marks column.
void JobsTreeModel::SetHeaders(std::string time, std::string partner, std::string files, std::string status) {
    headers_ = {std::move(time), std::move(partner), std::move(files), std::move(status)};
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kMarksColumn);
}

// Finds the span's node or makes it, its parents first, so that each insertion is announced below
// a row the views already know.
JobsTreeModel::Node& JobsTreeModel::SpanNode(const TTimeSpanItem& span) {
    if (const auto found = nodes_.find(&span); found != nodes_.end())
        return *found->second;
    Node& parent = span.Parent() ? SpanNode(*span.Parent()) : *root_;
    // The search ends at the first span that is older than the new one. With spans beginning on
    // the 12th, 10th and 8th, another one of the 10th gets position 2.
    const auto at = std::upper_bound(
        parent.spans.begin(), parent.spans.end(), span,
        [](const TTimeSpanItem& a, const std::unique_ptr<Node>& b) { return NewerFirst(a, *b->span); });
    const auto position = static_cast<int>(at - parent.spans.begin());
    auto node = std::make_unique<Node>();
    node->parent = &parent;
    node->span = &span;
    node->caption = span.Caption();
    beginInsertRows(IndexOf(parent), position, position);
    Node& made = **parent.spans.insert(at, std::move(node));
    // The spans behind the new one have moved by one. Their numbers must be right before
    // `endInsertRows`, since views then ask for indexes that `IndexOf` builds from them.
    for (std::size_t i = static_cast<std::size_t>(position); i < parent.spans.size(); ++i)
        parent.spans[i]->index = static_cast<int>(i);
    nodes_.emplace(&span, &made);
    endInsertRows();
    return made;
}

// A job that is shown already keeps its row unchanged, its time included; `Update` is the way to a
// new picture or new marks.
void JobsTreeModel::Add(const TTimeSpanItem& day, const JobLook& look) {
    if (Contains(look.id))
        return;
    // This may insert span rows with their own begin and end calls, so it has to be finished
    // before the job's insertion begins.
    Node& node = SpanNode(day);
    const JobRow row{.id = look.id, .time = look.time, .day = &node, .image = look.image, .marks = look.marks};
    // After the jobs that are equal, so that equal jobs keep the order in which they came.
    std::size_t position = node.jobs.size();
    // The binary search needs a day that is in order. After a blocked stretch `SortAll` therefore
    // has to run before jobs are added unblocked again.
    if (!sortingBlocked_)
        position = static_cast<std::size_t>(
            std::upper_bound(node.jobs.begin(), node.jobs.end(), row,
                             [](const JobRow& a, const JobRow* b) { return CollectingThenByTime(a, *b); }) -
            node.jobs.begin());
    const int at = static_cast<int>(node.spans.size() + position);
    beginInsertRows(IndexOf(node), at, at);
    // The day gets a pointer to the map's entry, not to the local `row`, which ends with this
    // call.
    JobRow& made = jobs_.emplace(look.id, row).first->second;
    node.jobs.insert(node.jobs.begin() + static_cast<std::ptrdiff_t>(position), &made);
    RenumberJobs(node, position);
    endInsertRows();
}

// Positions before `from` are still right. When the job at position 2 of five goes, the last two
// get 2 and 3.
void JobsTreeModel::RenumberJobs(Node& day, std::size_t from) {
    for (std::size_t i = from; i < day.jobs.size(); ++i)
        day.jobs[i]->position = static_cast<std::uint32_t>(i);
}

// A job without a row is passed over. The time can't be changed here, so the row keeps its place.
void JobsTreeModel::Update(TGPID job, Ico image, const std::array<Ico, 2>& marks) {
    const auto found = jobs_.find(job);
    if (found == jobs_.end())
        return;
    JobRow& row = found->second;
    row.image = image;
    row.marks = marks;
    // The whole row is announced, so that views also ask for its texts again.
    Q_EMIT dataChanged(IndexOf(job, 0), IndexOf(job, kMarksColumn));
}

// Takes the job's row out but leaves its day standing, even when that was its last job.
void JobsTreeModel::Remove(TGPID job) {
    const auto found = jobs_.find(job);
    if (found == jobs_.end())
        return;
    Node& day = *found->second.day;
    const std::size_t position = found->second.position;
    const int at = static_cast<int>(day.spans.size() + position);
    beginRemoveRows(IndexOf(day), at, at);
    // The day's pointer goes before the map entry that it points to, and `position` was copied
    // since the entry's own is gone by the end.
    day.jobs.erase(day.jobs.begin() + static_cast<std::ptrdiff_t>(position));
    RenumberJobs(day, position);
    jobs_.erase(found);
    endRemoveRows();
}

// The nodes and both maps go within one reset, because `nodes_` and `jobs_` refer to what the old
// root owned. The headers and the sorting block stay as they were.
void JobsTreeModel::Clear() {
    beginResetModel();
    root_ = std::make_unique<Node>();
    nodes_.clear();
    jobs_ = {};
    endResetModel();
}

// The map's order doesn't matter, as each day is sorted by itself.
void JobsTreeModel::SortAll() {
    for (const auto& [span, node] : nodes_)
        if (!node->jobs.empty())
            Sort(*node);
}

// Puts one day in order as a layout change, not as removals and insertions, which would lose the
// selection.
void JobsTreeModel::Sort(Node& day) {
    const auto less = [](const JobRow* a, const JobRow* b) { return CollectingThenByTime(*a, *b); };
    if (std::is_sorted(day.jobs.begin(), day.jobs.end(), less))
        return;
    const QModelIndex parent = IndexOf(day);
    // Sent before the persistent indexes are listed, because views and selection models may create
    // some in answer to it.
    Q_EMIT layoutAboutToBeChanged({QPersistentModelIndex(parent)}, QAbstractItemModel::VerticalSortHint);
    // The views' open rows and their selection follow the jobs to their new places.
    const QModelIndexList before = persistentIndexList();
    std::vector<const JobRow*> kept;
    kept.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before) {
        // Jobs are remembered by row object, since positions are about to change. Null marks an
        // index outside this day's jobs, which stays as it is.
        const JobRow* row = RowAt(index);
        kept.push_back(row && row->day == &day ? row : nullptr);
    }
    // Stable, so jobs of equal time keep the order in which they came, as with `Add`.
    std::stable_sort(day.jobs.begin(), day.jobs.end(), less);
    RenumberJobs(day, 0);
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const JobRow* row = kept[static_cast<std::size_t>(i)];
        // With times 10:00, 09:00 and 11:00, an index on the first row moves to row 1 and keeps
        // its column.
        after.append(row ? IndexOf(row->id, before[i].column()) : before[i]);
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({QPersistentModelIndex(parent)}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex JobsTreeModel::IndexOf(const Node& node, int column) const {
    // The root has no row of its own; Qt stands for the top with an invalid index.
    if (!node.parent)
        return {};
    return createIndex(node.index, column, node.parent);
}

QModelIndex JobsTreeModel::IndexOf(TGPID job, int column) const {
    const auto found = jobs_.find(job);
    if (found == jobs_.end())
        return {};
    const JobRow& row = found->second;
    return createIndex(static_cast<int>(row.day->spans.size() + row.position), column, row.day);
}

// An index carries the node whose row it is one of: its row number then names a span or a job of that node.
JobsTreeModel::Node* JobsTreeModel::NodeAt(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    const auto* owner = static_cast<const Node*>(index.internalPointer());
    const auto row = static_cast<std::size_t>(index.row());
    return row < owner->spans.size() ? owner->spans[row].get() : nullptr;
}

const JobsTreeModel::JobRow* JobsTreeModel::RowAt(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    const auto* owner = static_cast<const Node*>(index.internalPointer());
    const auto row = static_cast<std::size_t>(index.row());
    // The second test keeps a row number past the end from reading beyond the jobs.
    if (row < owner->spans.size() || row >= owner->spans.size() + owner->jobs.size())
        return nullptr;
    return owner->jobs[row - owner->spans.size()];
}

std::optional<TGPID> JobsTreeModel::JobAt(const QModelIndex& index) const {
    const JobRow* row = RowAt(index);
    return row ? std::optional(row->id) : std::nullopt;
}

std::optional<DateTime> JobsTreeModel::TimeAt(const QModelIndex& index) const {
    const JobRow* row = RowAt(index);
    return row ? std::optional(row->time) : std::nullopt;
}

const TTimeSpanItem* JobsTreeModel::SpanAt(const QModelIndex& index) const {
    const Node* node = NodeAt(index);
    return node ? node->span : nullptr;
}

QModelIndex JobsTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // A job as parent has no node, so nothing can be found below it.
    const Node* owner = parent.isValid() ? NodeAt(parent) : root_.get();
    if (!owner || row < 0 || column < 0 || column > kMarksColumn || row >= owner->Rows())
        return {};
    return createIndex(row, column, owner);
}

QModelIndex JobsTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    return IndexOf(*static_cast<const Node*>(child.internalPointer()));
}

int JobsTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return root_->Rows();
    // By Qt's convention children hang below the first column only.
    if (parent.column() != 0)
        return 0;
    const Node* node = NodeAt(parent);
    return node ? node->Rows() : 0;
}

QVariant JobsTreeModel::data(const QModelIndex& index, int role) const {
    if (const Node* node = NodeAt(index))
        return SpanData(*node, index.column(), role);
    if (const JobRow* job = RowAt(index))
        return JobData(*job, index.column(), role);
    return {};
}

QVariant JobsTreeModel::SpanData(const Node& node, int column, int role) const {
    const auto painter = static_cast<int>(RowPainter::header);
    if (column == kMarksColumn) {
        if (role == TreeListModel::MarksRole)
            return QVariantList{static_cast<int>(Ico::none), static_cast<int>(Ico::none)};
        return role == TreeListModel::PainterRole ? QVariant(painter) : QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        // The caption covers the other columns.
        if (column != 0 || (role == Qt::ToolTipRole && node.caption.empty()))
            return {};
        return Q(node.caption);
    case Qt::DecorationRole:
        if (column != 0)
            return {};
        return Icon(node.span->Typ() == TTSIType::tsiDay ? Ico::connectionsByTime : Ico::folders);
    case TreeListModel::SpanRole: return column == 0 ? kMarksColumn : 1; // time, partner and files
    case TreeListModel::PainterRole: return painter;
    default: return {};
    }
}

std::string JobsTreeModel::Text(const JobRow& job, int column) const {
    // Ids of 0 or less never reach `text_`, which can therefore count on a positive id.
    if (job.id <= 0)
        return column == 0 ? Tr("Unassigned") : std::string();
    return text_(job.id, job.day->span->Parent() == nullptr, column);
}

QVariant JobsTreeModel::JobData(const JobRow& job, int column, int role) const {
    const auto plain = static_cast<int>(RowPainter::plain);
    if (column == kMarksColumn) {
        if (role == TreeListModel::MarksRole)
            return QVariantList{static_cast<int>(job.marks[0]), static_cast<int>(job.marks[1])};
        return role == TreeListModel::PainterRole ? QVariant(plain) : QVariant();
    }
    // A job without an id has its caption across the partner's column.
    const int span = job.id <= 0 ? 2 : 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (column > 0 && column < span)
            return {};
        return Q(Text(job, column));
    case Qt::ToolTipRole: {
        // A cell shows its whole text, which a narrow column cuts off.
        if (column > 0 && column < span)
            return {};
        const std::string tip = Text(job, column);
        return tip.empty() ? QVariant() : QVariant(Q(tip));
    }
    case Qt::DecorationRole: return column == 0 && job.image != Ico::none ? QVariant(Icon(job.image)) : QVariant();
    case TreeListModel::SpanRole: return column == 0 ? span : 1;
    case TreeListModel::PainterRole: return plain;
    default: return {};
    }
}

Qt::ItemFlags JobsTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant JobsTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > kMarksColumn)
        return {};
    const std::string& header = headers_[static_cast<std::size_t>(section)];
    // Until `SetHeaders` is called the headers are empty, and no value is given for them.
    return header.empty() ? QVariant() : QVariant(Q(header));
}

} // namespace qx5
