#pragma once

#include "platform/date_time.h"
#include "security/certdb/cert_reference.h"

#include <QWidget>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QTimeEdit;

namespace qx5 {

/// The purposes, from TLS to MDN signing, that `display` allows and a key with `keyUsages` permits; an empty
/// `keyUsages` permits all.
std::vector<TCertUsage> OfferedUsages(TCertRefKeyUsageSet keyUsages, TCertUsageSet display);

/// Chooses for which purposes a certificate may be used and from when on, and tells whether anything changed.
class TfrUsages final : public QWidget {
public:
    explicit TfrUsages(QWidget* parent = nullptr);

    /// The button that change tracking enables; null for none.
    void SetSaveBtn(QAbstractButton* button) { saveButton_ = button; }
    void SetDateTime(DateTime time);
    DateTime GetUseFrom() const;

    void ClearUsages();
    /// A box for each offered purpose; ticked with `checkAll` or when `checked` has it. Without `checkAll` a click
    /// runs the change tracking.
    void SetUsages(TCertRefKeyUsageSet keyUsages, TCertUsageSet display, TCertUsageSet checked, bool checkAll);
    int GetNumOfCheckBoxes() const { return static_cast<int>(boxes_.size()); }
    /// Null when there is no such box.
    QCheckBox* GetUsages(int index) const;
    /// The ticked ones.
    TCertUsageSet Checked() const;

    bool UsageHasChanged() const;
    bool UseFromDateHasChanged() const;

    QGroupBox& UseFromGroup() { return *useFromGroup_; }
    QGroupBox& UsagesGroup() { return *usagesGroup_; }
    QDateEdit& DatePicker() { return *date_; }
    QTimeEdit& TimePicker() { return *time_; }

private:
    void TrackChange();

    QAbstractButton* saveButton_ = nullptr;
    TCertUsageSet initialUsages_;
    DateTime initialUseFrom_;
    std::vector<QCheckBox*> boxes_;
    std::vector<TCertUsage> usages_;
    QGroupBox* useFromGroup_;
    QGroupBox* usagesGroup_;
    QDateEdit* date_;
    QTimeEdit* time_;
};

} // namespace qx5
