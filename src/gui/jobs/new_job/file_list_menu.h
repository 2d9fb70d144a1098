#pragma once

#include <QAction>
#include <QTreeWidget>
#include <vector>

namespace qx5 {

/// Gives a step's file list its context menu: the commands, then "Select all", "Invert selection" and "Deselect all".
/// With `selectAllKey`, Ctrl+A selects every row while the list has the focus.
void AttachFileListMenu(QWidget& page, QTreeWidget& list, const std::vector<QAction*>& commands, bool selectAllKey);

} // namespace qx5
