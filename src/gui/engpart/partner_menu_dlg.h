#pragma once

#include <QDialog>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;

namespace qx5 {

/// What the operator can do with a partner's ENGPART data.
enum class PartnerMenuAction { PartnerFirst, Send, PartnerEdit, LoadEngpart, PrintOwn, PrintReceived };

/// Offers the administration actions for one partner's ENGPART data; the caller carries out the chosen one.
class TPartnerMenuDlg final : public QDialog {
public:
    explicit TPartnerMenuDlg(QWidget* parent = nullptr);

    void SetPartner(const std::string& name);
    void SetEngpartActive(bool active);
    /// Whether engineering files go to the partner with ENGPART.
    bool EngpartActive() const;
    PartnerMenuAction Action() const;
    void SetAction(PartnerMenuAction action);

private:
    QLabel* partner_;
    QButtonGroup* actions_;
    QCheckBox* active_;
};

} // namespace qx5
