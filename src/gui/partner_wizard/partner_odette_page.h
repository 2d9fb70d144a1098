#pragma once

#include "gui/partner_wizard/partner_wizard_page.h"

namespace qx5 {

class TfrOdetteCodes;

/// The partner's Odette IDs: its SSID and, where it differs, its SFID.
class PartnerOdettePage final : public NewPartnerPage {
public:
    explicit PartnerOdettePage(PartnerWizardHost& host);

    void Enter() override;
    void Take(NewPartnerResult& typed) const override;
    void TakeDefaults(const StationDefaults& defaults) override;
    QWidget* Box(PartnerWizardBox box) override;

    TfrOdetteCodes& OdetteCodes() const { return *codes_; }

private:
    TfrOdetteCodes* codes_;
};

} // namespace qx5
