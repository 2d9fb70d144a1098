#pragma once

#include "common/settings/io_handler.h"

#include <string_view>
#include <vector>

class QTreeView;

namespace qx5 {

/// Sizes a message view's columns as the operator left them below `path`; until then they share `width`.
void LoadMsgColumnWidths(QTreeView& view, std::string_view path, int width);
/// Adds the view's column widths, to be stored below `path`.
void AddMsgColumnWidths(std::vector<SettingChange>& changes, const QTreeView& view, std::string_view path);

} // namespace qx5
