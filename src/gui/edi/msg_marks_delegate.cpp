/*
 * Lets the base class paint the cell, then draws the icons from MarksRole over it, from the right
 * edge leftwards.
 */
#include "gui/edi/msg_marks_delegate.h"

#include "gui/edi/msg_list_model.h"
#include "gui/widgets/icons.h"

#include <QPainter>

namespace qx5 {

void MarksDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant marks = index.data(MsgListModel::MarksRole);
    if (!marks.isValid())
        return;
    const int size = option.decorationSize.height() > 0 ? option.decorationSize.height() : 16;
    // With the right edge at 100 and size 16, the first mark starts at x = 82 and the second at
    // 64.
    int right = option.rect.right() - 2;
    for (Ico mark : marks.value<std::vector<Ico>>()) {
        const QRect place(right - size, option.rect.center().y() - size / 2, size, size);
        Icon(mark).paint(painter, place);
        right -= size + 2;
    }
}

} // namespace qx5
