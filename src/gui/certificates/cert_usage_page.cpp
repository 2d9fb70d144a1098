/*
 * Takes the purposes and the start time of use into the shared values and stores the issuers that
 * came with a fetched certificate. The boxes are filled once and then keep the operator's ticks
 * when the page is entered again, until Afresh asks for a new fill.
 */
#include "gui/certificates/cert_usage_page.h"

#include "common/dialogs/my_windows.h"
#include "gui/certificates/cert_preview.h"
#include "gui/certificates/cert_usages.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace qx5 {

CertUsagePage::CertUsagePage(CertWizardHost& host) : CertWizardPage(host), usages_(new TfrUsages) {
    (new QVBoxLayout(this))->addWidget(usages_);
}

PageButtons CertUsagePage::Enter() {
    const CertWizardValues& values = Values();
    if (!std::exchange(filled_, true)) {
        if (values.cert)
            usages_->SetDateTime(DateTime::FromSystem(values.cert->NotBefore()));
        usages_->UseFromGroup().setHidden(!values.cert);
        // SetUsages appends, so the old boxes have to go first.
        usages_->ClearUsages();
        usages_->SetUsages(values.keyUsages, values.usages, {}, true);
    }
    // Checked on every entry, as the method may have changed since the boxes were filled.
    if (values.RequestMethod())
        usages_->UseFromGroup().hide();
    return {true, true};
}

void CertUsagePage::Next() {
    const TCertUsageSet checked = usages_->Checked();
    // Having no boxes at all is no error; the set then stays empty.
    if (usages_->GetNumOfCheckBoxes() > 0 && checked.Empty()) {
        MyWin().ShowError(Tr("You must select at least one usage."));
        return;
    }
    Values().usages = checked;
    Values().useFrom = usages_->GetUseFrom();
    // Only the issuers that vouch for the server's certificate in turn; whatever else it sent is not trusted.
    for (const Certificate& issuerCert : VerifiedChainIssuers(Host().FetchedChain()))
        if (TfrCertificatePreview::IsInStore(issuerCert) == TCertDBStore::csNone)
            CertDB().AddCertificate(issuerCert, TCertDBStore::csUserCA);
    Host().GoOn(WizardPage::tshUsages);
}

} // namespace qx5
