#pragma once

#include "engdat/engdat_forward.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace qx5 {

/// "Automatic sorting of ENGDAT messages": whether received packages are sorted, by what, and the rules that map a
/// name to a folder.
class TfmEngForward final : public QDialog {
public:
    explicit TfmEngForward(QWidget* parent = nullptr);

    /// Shows the settings modally and saves them when the dialog closes with OK. A failed save is shown; the new
    /// settings then stay in memory.
    static void ShowSettings(TEngForward& forward, QWidget* parent = nullptr);

    /// Fills the dialog from the settings.
    void ShowOptions(const EngForwardSettings& settings);
    /// What the dialog holds, in list order.
    EngForwardSettings Options() const;

private:
    void lvAssignedClick();
    void btAddClick();
    void btChangeClick();
    void btDeleteClick();
    void btBrowseClick();
    /// The one selected rule, or null when none or several are.
    QTreeWidgetItem* SingleSelected() const;

    QCheckBox* cbActive;
    QButtonGroup* rGrSortBy;
    QLineEdit* edName;
    QLineEdit* edPath;
    QCheckBox* cbPack;
    QTreeWidget* lvAssigned;
};

} // namespace qx5
