/*
 * Moves column widths between a tree view's header and the user settings, with one key per column.
 * Loading and saving build their keys through the same helper, so both must be given the same path
 * and first column.
 */
#include "gui/widgets/list_section_sizes.h"

#include "common/settings/settings.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QTreeView>

namespace qx5 {
namespace {

// Path "A|B" and section 2 give "A|B|Sect2Width"; a path that already ends in '|' gets no second
// one.
std::string WidthKey(std::string_view path, int section) {
    const std::string_view separator = path.ends_with('|') ? "" : "|";
    return Format("%s%sSect%dWidth", path, separator, section);
}

} // namespace

bool LoadExtListViewSectionSizes(QTreeView& list, std::string_view path, int firstColumn) {
    bool applied = false;
    QHeaderView& header = *list.header();
    // With `firstColumn` 1, column 3 is kept as section 2.
    for (int column = firstColumn; column < header.count(); ++column)
        if (const int width = Settings().GetUserDef(WidthKey(path, column - firstColumn), 0); width > 0) {
            header.resizeSection(column, width);
            applied = true;
        }
    return applied;
}

void SaveExtListViewSectionSizes(const QTreeView& list, std::string_view path, int firstColumn) {
    const QHeaderView& header = *list.header();
    std::vector<SettingChange> changes;
    for (int column = firstColumn; column < header.count(); ++column) {
        // These sections get their width from the header, so it is no choice of the user's worth
        // keeping.
        const bool stretched = header.stretchLastSection() && column == header.count() - 1;
        if (stretched || header.sectionResizeMode(column) != QHeaderView::Interactive)
            continue;
        const std::string key = WidthKey(path, column - firstColumn);
        if (const int width = header.sectionSize(column); Settings().GetUserDef(key, 0) != width)
            changes.push_back({key, SettingValue(width), TSettingMode::smUser});
    }
    if (!changes.empty())
        Settings().Write(std::move(changes));
}

} // namespace qx5
