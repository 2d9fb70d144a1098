/*
 * Shows the chosen certificate, decides whether the wizard may go on with it, and asks before
 * going on with a chain not fully known. `Enter` displays first, because the preview's validity
 * feeds both `ChainVouches` and `AcceptanceCheck`. The verdict is reached once per entry: browsing
 * the tree later changes the preview's validity but not the buttons returned.
 */
#include "gui/certificates/cert_preview_page.h"

#include "common/dialogs/my_windows.h"
#include "gui/certificates/cert_preview.h"
#include "platform/clock.h"
#include "platform/format.h"

#include <QVBoxLayout>
#include <algorithm>

namespace qx5 {

CertPreviewPage::CertPreviewPage(CertWizardHost& host) : CertWizardPage(host), preview_(new TfrCertificatePreview) {
    preview_->SetIconVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview_);
}

PageButtons CertPreviewPage::Enter() {
    const CertWizardValues& values = Values();
    if (!values.cert)
        return {false, true};
    const CertificateList& chain = Host().FetchedChain();
    // Has to precede the display, which writes the note about the private key into the status
    // line.
    preview_->SetIsOwnCert(values.mode == TSelectCertMode::smoRequirePrivateKey);
    if (chain.size() > 1) {
        // The tree selects the end-entity certificate, its last entry, and so shows the one to judge.
        preview_->EnableListOfCertificates(true);
        // The validity judged below is that of the chain's first certificate, so this has to be
        // the same one as `values.cert`.
        preview_->AddCertChain(chain);
    } else {
        preview_->EnableListOfCertificates(false);
        preview_->DisplayCert(*values.cert);
    }
    // A server's chain may bring the issuers that the stores lack; the chain question then asks to take them in.
    const bool chainVouches = ChainVouches(preview_->Validity(), chain, SystemNow());
    if (values.mode == TSelectCertMode::smoPublicCerts && !chainVouches &&
        preview_->Validity().reasons.Contains(TValidityReason::vrUnknownCA))
        MyWin().ShowError(Tr(
            "The selected certificate could not be validated because the issuer certificate(s) could not be found in "
            "any of !QX5s validation sources.\r\n\r\nCheck your validation source settings and/or manually add the "
            "required issuer certificates. Refer to the !QX5 software manual for detailed information about "
            "validation sources."));
    const Acceptance acceptance = AcceptanceCheck(values.mode, *values.cert, preview_->Validity(), chainVouches);
    // Comes after the display, which would overwrite the reason.
    if (!acceptance.refusal.empty())
        preview_->Refuse(acceptance.refusal);
    return {acceptance.accepted, true};
}

bool CertPreviewPage::CheckImportChain() const {
    const CertificateList& chain = Host().FetchedChain();
    if (chain.size() < 2)
        return true;
    // Leaves out the first entry, the end-entity certificate. Of server, intermediate and root, a
    // root found in no store is enough to ask, even if the intermediate is known.
    const bool unknown = std::any_of(chain.begin() + 1, chain.end(), [](const Certificate& issuer) {
        return TfrCertificatePreview::IsInStore(issuer) == TCertDBStore::csNone;
    });
    if (!unknown)
        return true;
    return MyWin().MessageDialog(
               {Tr("Import full certificate chain?"),
                Tr("In addition to the server certificate, intermediate and root certificates are also available. ") +
                    Tr("The complete chain is required for proper functioning. Please check all certificates before "
                       "proceeding.") +
                    "\n\n" + Tr("Do you wish to proceed now, regardless?"),
                {},
                {TModalResult::mrYes, TModalResult::mrNo},
                TMsgDlgType::mtWarning}) == TModalResult::mrYes;
}

// Without usages the chain question is skipped. Answering it with anything but yes leaves the
// wizard on this page.
void CertPreviewPage::Next() {
    if (Values().usages.Empty() || CheckImportChain())
        Host().GoOn(WizardPage::tshCertPreview);
}

} // namespace qx5
