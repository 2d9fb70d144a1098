#pragma once

#include "gui/partner_wizard/partner_wizard_page.h"

class QCheckBox;
class QLineEdit;

namespace qx5 {

/// The host of a partner reached over TCP/IP or TLS, or none for a partner that only calls in.
class PartnerHostPage final : public NewPartnerPage {
public:
    explicit PartnerHostPage(PartnerWizardHost& host);

    void Enter() override;
    void Take(NewPartnerResult& typed) const override;
    void Leave() override;
    void TakeDefaults(const StationDefaults& defaults) override;
    QWidget* Box(PartnerWizardBox box) override;

    QLineEdit& HostBox() const { return *host_; }
    QCheckBox& Passive() const { return *passive_; }

private:
    QLineEdit* host_;
    QCheckBox* passive_;
};

} // namespace qx5
