/*
 * Restores the column widths of a message view from the user settings and adds them to a batch of
 * changes for the caller to write.
 */
#include "gui/edi/msg_column_widths.h"

#include "common/settings/settings.h"
#include "gui/edi/edi_module_rules.h"
#include "gui/edi/msg_list_model.h"

#include <QHeaderView>
#include <QTreeView>

namespace qx5 {

void LoadMsgColumnWidths(QTreeView& view, std::string_view path, int width) {
    // Column 0 stands for the whole set. If it is stored, a column without its own value still
    // gets the equal share.
    const bool stored = Settings().ValueExists(ColumnWidthKey(path, 0), TSettingMode::smUser);
    const int share = width / MsgListModel::kColumnCount;
    for (int column = 0; column < MsgListModel::kColumnCount; ++column)
        view.header()->resizeSection(column,
                                     stored ? Settings().GetUserDef(ColumnWidthKey(path, column), share) : share);
}

void AddMsgColumnWidths(std::vector<SettingChange>& changes, const QTreeView& view, std::string_view path) {
    for (int column = 0; column < MsgListModel::kColumnCount; ++column)
        changes.push_back(
            {ColumnWidthKey(path, column), SettingValue(view.header()->sectionSize(column)), TSettingMode::smUser});
}

} // namespace qx5
