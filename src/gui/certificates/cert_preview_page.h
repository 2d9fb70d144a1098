#pragma once

#include "gui/certificates/cert_wizard_page.h"

namespace qx5 {

class TfrCertificatePreview;

/// The certificate that the wizard brought, or the chain that a server presented, as the stores judge it; Next is
/// offered only where the mode accepts it (`AcceptanceCheck`).
class CertPreviewPage final : public CertWizardPage {
public:
    explicit CertPreviewPage(CertWizardHost& host);

    PageButtons Enter() override;
    void Next() override;
    TfrCertificatePreview& Preview() { return *preview_; }

private:
    /// Where a fetched chain brings issuers that no store holds: whether the operator wants to go on.
    bool CheckImportChain() const;

    TfrCertificatePreview* preview_;
};

} // namespace qx5
