#pragma once

#include "gui/engpart/engpart_dlg0.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace qx5 {

class EngpartAvailability;

/// The own company profile (base data): what the own sheets tell partners, and when and how the own station can be
/// reached over OFTP.
class TEngpartDlgStamm final : public TEngpartDlg0 {
public:
    explicit TEngpartDlgStamm(QWidget* parent = nullptr);
    ~TEngpartDlgStamm() override;

    /// Shows the own base data from their file and saves them on OK. False when cancelled, or when the file is there
    /// but cannot be used (the operator is told, and the file stays as it is).
    bool ShowEngpartStamm();

    void accept() override;
    void reject() override;

private:
    QWidget* BuildCommunicationPage();
    void CopyStandortToScreen(std::size_t index) override;
    void CopyScreenToStandort() override;
    void StorePort();
    void EnableForwarding();
    int ForwardingChoice() const;
    void ApplyToAllPlants();

    engpart::Absender own_;
    EngpartAvailability* isdn_;
    EngpartAvailability* tcp_;
    QLineEdit* isdnNumber_;
    QLineEdit* ipAddress_;
    QLineEdit* port_;
    QCheckBox* forwarding_;
    QRadioButton* inFileName_;
    QRadioButton* inHeader_;
    QRadioButton* inBoth_;
};

} // namespace qx5
