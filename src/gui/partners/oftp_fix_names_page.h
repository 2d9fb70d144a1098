#pragma once

#include "gui/partners/oftp_fix_name_list.h"
#include "gui/partners/oftp_partner_values.h"

#include <QWidget>

class QTreeWidget;

namespace qx5 {

/// The Fix file names page of the OFTP partner form: the rules that give outgoing files a fixed virtual name. It
/// draws the `OftpFixNameList`.
class OftpFixNamesPage final : public QWidget {
public:
    OftpFixNamesPage();

    void Load(const OftpFixNameValues& values);
    OftpFixNameValues Values() const;

    /// Opens the fixed-name dialog for the selected row, or for a new one.
    void EditFixName(bool addNew);
    void DeleteFixName();

    QTreeWidget& FixNames() { return *lsvFixNames_; }

private:
    /// The selected row's place in the list as shown; none without a selection.
    std::optional<std::size_t> Selected() const;
    void Show();

    OftpFixNameList list_;
    QTreeWidget* lsvFixNames_;
};

} // namespace qx5
