#include "gui/widgets/tree_list_view.h"

#include "gui/widgets/qt_text.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>

namespace qx5 {
namespace {

constexpr int kMinimumRowHeight = 24;
constexpr int kMarkSize = 16;

int LineCount(const QString& text) {
    return static_cast<int>(text.count('\n')) + 1;
}

QString Lines(QString text) {
    return text.replace("\r\n", "\n");
}

/// A multi-line row wraps a long text at its column's width rather than cutting it off.
bool WrapsText(const QModelIndex& index) {
    return index.column() > 0 &&
           static_cast<RowPainter>(index.data(TreeListModel::PainterRole).toInt()) == RowPainter::multiLine;
}

} // namespace

TreeListDelegate::TreeListDelegate(QTreeView& view) : QStyledItemDelegate(&view), view_(view) {}

QRect TreeListDelegate::SpannedRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QRect rect = option.rect;
    const int span = index.data(TreeListModel::SpanRole).toInt();
    for (int column = index.column() + 1; column < index.column() + span; ++column)
        rect.setRight(rect.right() + view_.header()->sectionSize(column));
    return rect;
}

void TreeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QModelIndex caption = index.siblingAtColumn(0);
    if (index.column() > 0 && index.column() < caption.data(TreeListModel::SpanRole).toInt())
        return; // the caption has painted this cell
    const bool header = static_cast<RowPainter>(index.data(TreeListModel::PainterRole).toInt()) == RowPainter::header;
    if (header && index.column() > 0 && !(option.state & QStyle::State_Selected))
        painter->fillRect(option.rect, option.palette.alternateBase()); // a group's band runs across the row
    if (index.column() == 0) {
        PaintCaption(painter, option, index);
        return;
    }
    if (const QVariant marks = index.data(TreeListModel::MarksRole); marks.isValid()) {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        PaintMarks(painter, option.rect.adjusted(4, 0, 0, 0), marks.toList());
        return;
    }
    const QVariant progress = index.data(TreeListModel::ProgressRole);
    if (progress.isValid()) {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        PaintProgress(painter, option, progress.toList());
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text = Lines(cell.text);
    if (WrapsText(index))
        cell.features |= QStyleOptionViewItem::WrapText;
    if (cell.text.contains('\n'))
        cell.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
}

void TreeListDelegate::PaintCaption(QPainter* painter, QStyleOptionViewItem option, const QModelIndex& index) const {
    initStyleOption(&option, index);
    option.rect = SpannedRect(option, index);
    const auto look = static_cast<RowPainter>(index.data(TreeListModel::PainterRole).toInt());
    if (look == RowPainter::header) {
        option.font.setBold(true);
        if (!(option.state & QStyle::State_Selected))
            painter->fillRect(option.rect, option.palette.alternateBase());
    }
    const QString text = Lines(option.text);
    option.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);

    // The caption's text starts where the style put the icon and check box; the marks come first.
    QStyle* style = QApplication::style();
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
    textRect.setLeft(PaintMarks(painter,
                                QRect(textRect.left(), option.rect.top(), textRect.width(), option.rect.height()),
                                index.data(TreeListModel::MarksRole).toList()));
    painter->save();
    painter->setFont(option.font);
    painter->setPen(
        option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const int flags = Qt::AlignLeft | (text.contains('\n') ? Qt::AlignTop : Qt::AlignVCenter);
    const QRect area = textRect.adjusted(0, text.contains('\n') ? 3 : 0, -2, 0);
    painter->drawText(area, flags,
                      text.contains('\n') ? text : option.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
    painter->restore();
}

int TreeListDelegate::PaintMarks(QPainter* painter, const QRect& place, const QVariantList& marks) {
    int left = place.left();
    for (const QVariant& mark : marks) {
        const auto name = static_cast<Ico>(mark.toInt());
        if (name == Ico::none)
            continue;
        Icon(name).paint(
            painter, QRect(left, place.top() + (std::min(place.height(), 30) - kMarkSize) / 2, kMarkSize, kMarkSize));
        left += kMarkSize + 4;
    }
    return left;
}

void TreeListDelegate::PaintProgress(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QVariantList& progress) const {
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(2, 3, -2, -3);
    bar.rect.setHeight(std::min(bar.rect.height(), kMinimumRowHeight - 6));
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.direction = option.direction;
    bar.fontMetrics = option.fontMetrics;
    bar.palette = option.palette;
    const bool marquee = progress.value(2).toBool();
    // The style draws bars as wide as the cell: large sizes are scaled to fit its integers.
    qlonglong maximum = progress.value(0).toLongLong();
    qlonglong position = progress.value(1).toLongLong();
    while (maximum > std::numeric_limits<int>::max()) {
        maximum /= 2;
        position /= 2;
    }
    bar.minimum = 0;
    bar.maximum = marquee ? 0 : static_cast<int>(maximum);
    bar.progress = marquee ? 0 : static_cast<int>(std::min(position, maximum));
    bar.text = progress.value(3).toString();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
}

QSize TreeListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    int lines = 1;
    if (static_cast<RowPainter>(index.data(TreeListModel::PainterRole).toInt()) == RowPainter::multiLine)
        lines = LineCount(Lines(index.data(Qt::DisplayRole).toString()));
    int height = lines * option.fontMetrics.height() + 8;
    if (WrapsText(index) && !index.data(TreeListModel::ProgressRole).isValid()) {
        const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view_) + 1;
        const int width = std::max(1, view_.header()->sectionSize(index.column()) - 2 * margin);
        const QRect wrapped = option.fontMetrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap,
                                                              Lines(index.data(Qt::DisplayRole).toString()));
        height = std::max(height, wrapped.height() + 8);
    }
    size.setHeight(std::max({size.height(), kMinimumRowHeight, height}));
    return size;
}

void SetTreeListLook(QTreeView& view) {
    view.setItemDelegate(new TreeListDelegate(view));
    view.setUniformRowHeights(false);
    view.setAllColumnsShowFocus(true);
    view.setIconSize({20, 20});
    view.setRootIsDecorated(true);
    view.setAlternatingRowColors(false);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.header()->setStretchLastSection(false);
    // The view repaints only the columns that changed width, but a spanning caption paints its row from the first.
    QObject::connect(view.header(), &QHeaderView::sectionResized, view.viewport(), qOverload<>(&QWidget::update));
}

TreeListView::TreeListView(TreeListModel& model, QWidget* parent) : QTreeView(parent), model_(model) {
    setModel(&model);
    SetTreeListLook(*this);
    // Rows that wrap their texts grow or shrink with their columns.
    connect(header(), &QHeaderView::sectionResized, this, [this] { scheduleDelayedItemsLayout(); });
    model.onButton = [this](const TreeRow& row, int column) { PlaceButton(row, column); };
    // The model remembers what is open, so that a reset opens it again.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (TreeRow* row = model_.RowAt(index))
            model_.SetExpanded(*row, true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (TreeRow* row = model_.RowAt(index))
            model_.SetExpanded(*row, false);
    });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { RestoreExpanded(model_.Root()); });
    // A row that the model holds open, but that had no children to show open, opens with its first one.
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (const TreeRow* row = model_.RowAt(parent); row && row->Expanded() && !isExpanded(parent))
            setExpanded(parent, true);
    });
}

void TreeListView::RestoreExpanded(const TreeRow& parent) {
    for (const RowRef& row : parent.Children())
        if (row->Expanded() && !row->Children().empty()) {
            setExpanded(model_.IndexOf(*row), true);
            RestoreExpanded(*row);
        }
}

void TreeListView::Expand(const TreeRow& row, bool expanded) {
    setExpanded(model_.IndexOf(row), expanded);
}

void TreeListView::PlaceButton(const TreeRow& row, int column) {
    const auto& button = row.Content().buttons[static_cast<std::size_t>(column)];
    auto* widget = new QPushButton(Q(button->caption));
    widget->setAutoDefault(false);
    connect(widget, &QPushButton::clicked, this, [onClick = button->onClick] {
        if (onClick)
            onClick();
    });
    setIndexWidget(model_.IndexOf(row, column), widget);
}

} // namespace qx5
