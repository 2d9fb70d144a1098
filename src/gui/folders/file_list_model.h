#pragma once

#include "gui/folders/folder_scan.h"

#include <QAbstractTableModel>

namespace qx5 {

/// The files of the listed folder, kept in the order that the operator chose while batches stream in.
class FileListModel final : public QAbstractTableModel {
public:
    enum Column { name, status, size, date };
    static constexpr int kColumns = 4;

    void Clear();
    /// Shows headers and dates again in the language and forms now chosen.
    void Retranslate();
    void Add(std::vector<TSearchRecEx> files);
    /// By a column, names in natural order; the order holds for files that come later.
    void SortBy(int column, Qt::SortOrder order);
    const TSearchRecEx& At(int row) const { return files_[static_cast<std::size_t>(row)]; }
    int Count() const { return static_cast<int>(files_.size()); }

    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex&) const override { return kColumns; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override { SortBy(column, order); }

private:
    bool Less(const TSearchRecEx& a, const TSearchRecEx& b) const;

    std::vector<TSearchRecEx> files_;
    int sortColumn_ = Column::name;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

} // namespace qx5
