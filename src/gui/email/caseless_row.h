#pragma once

#include <QTreeWidget>

namespace qx5 {

/// A row of the mail lists, which sort by the clicked column without regard to case.
class CaselessRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace qx5
