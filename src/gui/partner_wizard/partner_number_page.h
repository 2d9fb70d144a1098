#pragma once

#include "gui/partner_wizard/partner_wizard_page.h"

class QLineEdit;

namespace qx5 {

/// The ISDN number of a partner reached over ISDN.
class PartnerNumberPage final : public NewPartnerPage {
public:
    explicit PartnerNumberPage(PartnerWizardHost& host);

    void Enter() override;
    void Take(NewPartnerResult& typed) const override;
    QWidget* Box(PartnerWizardBox box) override;

    QLineEdit& NumberBox() const { return *number_; }

private:
    QLineEdit* number_;
};

} // namespace qx5
