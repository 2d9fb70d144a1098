#pragma once

#include "platform/date_time.h"

#include <QDialog>

namespace qx5 {

class TfrUsages;

/// Asks from when on a new certificate is to be used.
class UseFromDialog : public QDialog {
public:
    explicit UseFromDialog(QWidget* owner = nullptr);

    /// Shows only the moment, set to now.
    void InitDlg();
    /// The local date and time chosen.
    DateTime GetDateAndTime() const;

    TfrUsages& Usages() { return *usages_; }

private:
    TfrUsages* usages_;
};

} // namespace qx5
