#pragma once

#include "gui/partner_wizard/partner_wizard_page.h"

namespace qx5 {

class TfrCertificatePreview;

/// The certificates of a setup document, with their issuers, as the operator checks them before the import.
class PartnerCertificatePage final : public NewPartnerPage {
public:
    explicit PartnerCertificatePage(PartnerWizardHost& host);

    void Enter() override;

private:
    TfrCertificatePreview* preview_;
};

} // namespace qx5
