/*
 * Serves a held list of strings to Qt's views and completers, converting one row at a time.
 */
#include "gui/widgets/text_list_model.h"

#include "gui/widgets/qt_text.h"

namespace qx5 {

void TextListModel::SetTexts(std::vector<std::string> texts) {
    beginResetModel();
    texts_ = std::move(texts);
    endResetModel();
}

int TextListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so below a valid parent the count must be 0.
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0 || static_cast<std::size_t>(index.row()) >= texts_.size())
        return {};
    // `QCompleter` matches on the edit role by default, hence both roles.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return Q(texts_[static_cast<std::size_t>(index.row())]);
}

} // namespace qx5
