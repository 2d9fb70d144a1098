#pragma once

#include "gui/partner_wizard/partner_wizard_page.h"

class QCheckBox;
class QTreeWidget;

namespace qx5 {

/// The stations of a setup document, with what the validator remarked on each; the ticked ones become partners.
class PartnerStationPage final : public NewPartnerPage {
public:
    explicit PartnerStationPage(PartnerWizardHost& host);

    void Enter() override;
    QWidget* Box(PartnerWizardBox box) override;

    QCheckBox& ImportAll() const { return *importAll_; }
    QTreeWidget& Stations() const { return *stations_; }

private:
    void Fill();
    void TickAll(bool on);
    /// Hands the ticked stations to the wizard.
    void Chosen();

    bool filling_ = false;
    QCheckBox* importAll_;
    QTreeWidget* stations_;
};

} // namespace qx5
