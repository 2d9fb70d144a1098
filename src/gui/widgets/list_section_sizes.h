#pragma once

#include <string_view>

class QTreeView;

namespace qx5 {

/// Restores the column widths of `list` from the user settings below `path` ("<path>|Sect<n>Width", n counted from
/// `firstColumn`). A missing or zero width leaves the column as it is; true when at least one width was applied.
bool LoadExtListViewSectionSizes(QTreeView& list, std::string_view path, int firstColumn = 0);
/// Stores the width of every column from `firstColumn` on that does not size itself. Only widths that differ from the
/// stored ones are written, so that looking at a list leaves the settings file alone.
void SaveExtListViewSectionSizes(const QTreeView& list, std::string_view path, int firstColumn = 0);

} // namespace qx5
