/*
 * Collects the certificates of the imported document, across its items, into one list for the
 * preview each time the page is shown.
 */
#include "gui/partner_wizard/partner_certificate_page.h"

#include "gui/certificates/cert_preview.h"

#include <QVBoxLayout>

namespace qx5 {

PartnerCertificatePage::PartnerCertificatePage(PartnerWizardHost& host)
    : NewPartnerPage(host), preview_(new TfrCertificatePreview) {
    preview_->EnableListOfCertificates(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview_);
}

void PartnerCertificatePage::Enter() {
    CertificateList all;
    for (const TPDXCertificateItem& item : Steps().Setup()->certificates) {
        // An item's issuers go in ahead of its certificate; an issuer shared by two items is added
        // twice.
        all.insert(all.end(), item.caCerts.begin(), item.caCerts.end());
        all.push_back(item.cert);
    }
    preview_->AddCerList(all);
}

} // namespace qx5
