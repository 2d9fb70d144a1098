#pragma once

#include "gui/partner_wizard/partner_wizard_page.h"

class QLineEdit;

namespace qx5 {

/// The session passwords both ways. The partner's comes from its setup document where that names one.
class PartnerPasswordPage final : public NewPartnerPage {
public:
    explicit PartnerPasswordPage(PartnerWizardHost& host);

    void Enter() override;
    void Take(NewPartnerResult& typed) const override;
    void TakeDefaults(const StationDefaults& defaults) override;
    QWidget* Box(PartnerWizardBox box) override;

    QLineEdit& OwnPassword() const { return *own_; }
    QLineEdit& PartnerPassword() const { return *partner_; }

private:
    QLineEdit* own_;
    QLineEdit* partner_;
};

} // namespace qx5
