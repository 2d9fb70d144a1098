/*
 * Keeps the rows sorted by the chosen column and direction while files arrive in batches. Every
 * change of order goes through one comparison, so a later batch lands where a full sort would put
 * it. Rows are formatted for display only when a view asks, which lets a change of language be
 * shown without reading the files again.
 */
#include "gui/folders/file_list_model.h"

#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

bool Ascending(int column, const TSearchRecEx& a, const TSearchRecEx& b) {
    switch (column) {
    case FileListModel::status: return a.status < b.status;
    case FileListModel::size: return a.size < b.size;
    case FileListModel::date: return a.time < b.time;
    default: return StringLogicalCompare(a.fileName, b.fileName) < 0;
    }
}

} // namespace

void FileListModel::Clear() {
    beginResetModel();
    files_.clear();
    endResetModel();
}

bool FileListModel::Less(const TSearchRecEx& a, const TSearchRecEx& b) const {
    // Descending swaps the arguments instead of negating the result: two equal rows then compare
    // false both ways, as the standard sort and merge require.
    return order_ == Qt::AscendingOrder ? Ascending(sortColumn_, a, b) : Ascending(sortColumn_, b, a);
}

// An empty batch must leave early, as it has no front row and would announce an inverted row
// range. With sizes 10 and 20 shown, a batch of 30 and 25 is sorted and appended, while a batch of
// 15 is merged between them.
void FileListModel::Add(std::vector<TSearchRecEx> files) {
    if (files.empty())
        return;
    const auto less = [this](const TSearchRecEx& a, const TSearchRecEx& b) { return Less(a, b); };
    std::stable_sort(files.begin(), files.end(), less);
    // Where the batch falls after the rows already shown, it is appended; otherwise the rows are merged.
    if (files_.empty() || !less(files.front(), files_.back())) {
        beginInsertRows({}, Count(), Count() + static_cast<int>(files.size()) - 1);
        files_.insert(files_.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
        endInsertRows();
        return;
    }
    Q_EMIT layoutAboutToBeChanged();
    // Taken before the insert, this marks where the old sorted rows end and the new ones begin;
    // the merge needs both halves in order.
    const auto middle = static_cast<std::ptrdiff_t>(files_.size());
    files_.insert(files_.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    std::inplace_merge(files_.begin(), files_.begin() + middle, files_.end(), less);
    Q_EMIT layoutChanged();
}

void FileListModel::SortBy(int column, Qt::SortOrder order) {
    // Stored before sorting, because the comparison reads both members.
    sortColumn_ = column;
    order_ = order;
    Q_EMIT layoutAboutToBeChanged();
    std::stable_sort(files_.begin(), files_.end(), [this](const auto& a, const auto& b) { return Less(a, b); });
    Q_EMIT layoutChanged();
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TSearchRecEx& file = At(index.row());
    if (role == Qt::TextAlignmentRole && index.column() == Column::size)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Column::name: return Q(file.fileName);
    case Column::status: return Q(file.status);
    case Column::size: return QString::number(file.size);
    default: return Q(DateTimeToStr(file.time));
    }
}

void FileListModel::Retranslate() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount({}) - 1);
    // With no rows the last index would be invalid, so only the headers are announced.
    if (rowCount({}) > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount({}) - 1, columnCount({}) - 1));
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The order must match the Column enum, since the section number is the index.
    static const char* const kHeaders[] = {TrNoop("File name"), TrNoop("Status"), TrNoop("Size (Byte)"),
                                           TrNoop("Date")};
    return Q(Tr(kHeaders[section]));
}

} // namespace qx5
