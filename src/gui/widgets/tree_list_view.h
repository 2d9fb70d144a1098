#pragma once

#include "gui/widgets/tree_list_model.h"

#include <QStyledItemDelegate>
#include <QTreeView>

namespace qx5 {

/// Paints what `TreeListModel` holds beyond plain texts: groups, spans, marks, multi-line texts and bars.
class TreeListDelegate final : public QStyledItemDelegate {
public:
    explicit TreeListDelegate(QTreeView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QRect SpannedRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void PaintCaption(QPainter* painter, QStyleOptionViewItem option, const QModelIndex& index) const;
    /// Draws the marks from the left of `place`; gives where what follows them begins.
    static int PaintMarks(QPainter* painter, const QRect& place, const QVariantList& marks);
    void PaintProgress(QPainter* painter, const QStyleOptionViewItem& option, const QVariantList& progress) const;

    QTreeView& view_;
};

/// Gives a view over a model that answers `TreeListModel`'s roles the extended list view's look: its painter,
/// whole rows selected, no editing.
void SetTreeListLook(QTreeView& view);

/// The extended list view: a tree of rows in columns, with the model's buttons as real buttons.
class TreeListView final : public QTreeView {
public:
    explicit TreeListView(TreeListModel& model, QWidget* parent = nullptr);

    TreeListModel& Model() const { return model_; }
    void Expand(const TreeRow& row, bool expanded = true);

private:
    void PlaceButton(const TreeRow& row, int column);
    void RestoreExpanded(const TreeRow& parent);

    TreeListModel& model_;
};

} // namespace qx5
