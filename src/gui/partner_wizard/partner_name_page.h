#pragma once

#include "gui/partner_wizard/partner_wizard_page.h"

class QLabel;
class QLineEdit;

namespace qx5 {

/// The new partner's name, or the group's for several stations of a document.
class PartnerNamePage final : public NewPartnerPage {
public:
    explicit PartnerNamePage(PartnerWizardHost& host);

    void Enter() override;
    void Take(NewPartnerResult& typed) const override;
    void Leave() override;
    void TakeDefaults(const StationDefaults& defaults) override;
    QWidget* Box(PartnerWizardBox box) override;

    QLineEdit& NameBox() const { return *name_; }

private:
    QLabel* caption_;
    QLineEdit* name_;
};

} // namespace qx5
