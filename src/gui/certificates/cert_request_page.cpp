/*
 * Shows the request held in the wizard's shared values, reading it afresh on each entry; without a
 * request the summary keeps what it showed before.
 */
#include "gui/certificates/cert_request_page.h"

#include "gui/certificates/cert_req_summary.h"

#include <QVBoxLayout>

namespace qx5 {

CertRequestPage::CertRequestPage(CertWizardHost& host) : CertWizardPage(host), summary_(new TfrCertReqSummary) {
    (new QVBoxLayout(this))->addWidget(summary_);
}

PageButtons CertRequestPage::Enter() {
    if (const std::optional<CertificateRequest>& request = Values().certReq)
        summary_->DisplayCertReq(*request);
    return {true, true};
}

} // namespace qx5
