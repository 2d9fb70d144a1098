#pragma once

#include "gui/certificates/cert_wizard_page.h"

namespace qx5 {

class TfrCertReqSummary;

/// The summary of a request that the wizard made, or of an outstanding one picked from the own store.
class CertRequestPage final : public CertWizardPage {
public:
    explicit CertRequestPage(CertWizardHost& host);

    PageButtons Enter() override;

private:
    TfrCertReqSummary* summary_;
};

} // namespace qx5
