#pragma once

#include "gui/certificates/cert_wizard_page.h"

namespace qx5 {

class TfrUsages;

/// The uses that the certificate is put to, and from when on; the last page of every way through the wizard that
/// offers usages. Finishing takes the issuers of a fetched chain that vouch for it into the user's store.
class CertUsagePage final : public CertWizardPage {
public:
    explicit CertUsagePage(CertWizardHost& host);

    PageButtons Enter() override;
    void Next() override;
    /// The boxes are ticked afresh when the page is shown next.
    void Afresh() { filled_ = false; }
    TfrUsages& Usages() { return *usages_; }

private:
    bool filled_ = false;
    TfrUsages* usages_;
};

} // namespace qx5
