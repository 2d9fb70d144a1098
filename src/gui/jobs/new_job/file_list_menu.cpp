/*
 * Builds a context menu from the caller's actions and adds the selection commands that the file
 * lists share.
 */
#include "gui/jobs/new_job/file_list_menu.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QMenu>

namespace qx5 {

void AttachFileListMenu(QWidget& page, QTreeWidget& list, const std::vector<QAction*>& commands, bool selectAllKey) {
    auto* menu = new QMenu(&page);
    for (QAction* command : commands)
        menu->addAction(command);
    menu->addSeparator();
    auto* selectAll = menu->addAction(Q(Tr("Select all")), QKeySequence::SelectAll, &list, &QTreeWidget::selectAll);
    // A menu entry alone does not give the list this key; the list must hold the action too.
    if (selectAllKey) {
        selectAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        list.addAction(selectAll);
    }
    menu->addAction(Q(Tr("Invert selection")), &page, [&list] {
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            list.topLevelItem(i)->setSelected(!list.topLevelItem(i)->isSelected());
    });
    menu->addAction(Q(Tr("Deselect all")), &list, &QTreeWidget::clearSelection);
    // The signal comes only if the caller has set the list's policy to `CustomContextMenu`. Its
    // point is relative to the viewport, not the list.
    QObject::connect(&list, &QWidget::customContextMenuRequested, &page,
                     [&list, menu](const QPoint& at) { menu->popup(list.viewport()->mapToGlobal(at)); });
}

} // namespace qx5
