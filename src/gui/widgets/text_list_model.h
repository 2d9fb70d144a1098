#pragma once

#include <QAbstractListModel>
#include <string>
#include <vector>

namespace qx5 {

/// A list of texts for a completer or a list view that keeps them as they came, in UTF-8, and makes the Qt string
/// of a row only when it is asked for: a protocol offers hundreds of thousands of file names, and a string list of
/// Qt's would hold each a second time at twice its size.
class TextListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void SetTexts(std::vector<std::string> texts);

    int rowCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<std::string> texts_;
};

} // namespace qx5
