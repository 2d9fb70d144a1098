#pragma once

#include "gui/certificates/cert_wizard_page.h"

class QTreeWidget;

namespace qx5 {

/// The certificates of the store that the mode asks for, with the outstanding requests of the own store, or the
/// system's issuers; Next takes the one picked.
class CertStorePage final : public CertWizardPage {
public:
    explicit CertStorePage(CertWizardHost& host);

    PageButtons Enter() override;
    void Next() override;
    QTreeWidget& List() { return *list_; }

private:
    void FillSystemCertificates();
    void FillStore();

    QTreeWidget* list_;
};

} // namespace qx5
