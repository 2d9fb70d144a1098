#pragma once

#include <QStyledItemDelegate>

namespace qx5 {

/// Draws a message row's marks (printed, sent, exported …) after its caption.
class MarksDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace qx5
