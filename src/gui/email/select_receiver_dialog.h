#pragma once

#include "email/mail_config.h"

#include <QDialog>
#include <QTreeWidget>

namespace qx5 {

/// Picks the recipients of a mail rule from the address book, by check boxes.
class TDlgSelectRecevier final : public QDialog {
public:
    TDlgSelectRecevier(const TMailSaver& saver, QWidget* parent = nullptr);

    /// Checks these recipients; call before the dialog is shown.
    void PresetSelected(const std::vector<std::int32_t>& ids);
    /// The checked recipients in list order, after OK.
    const std::vector<std::int32_t>& SelectedIDs() const { return FReceiverIDs; }

private:
    void Collect();

    QTreeWidget elvMailReceivers;
    std::vector<std::int32_t> FReceiverIDs;
};

} // namespace qx5
