/*
 * Offers a button for each method in `kMethodOrder` and passes the clicked one to the `choose`
 * callback. The constructor makes the buttons once; `Prepare` then shows, renames, enables or
 * preselects them by what `OfferedMethods` makes of the wizard's values. `Enter` drops what an
 * earlier way through the wizard may have left.
 */
#include "gui/certificates/cert_method_page.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

namespace {

using enum TSelectCertMethod;

const char* CaptionOf(TSelectCertMethod method) {
    switch (method) {
    case scmCommonNameIssuer: return TrNoop("Enter certificate identification data");
    case scmOwnStore: return TrNoop("Select previously imported certificate");
    case scmFile: return TrNoop("Load certificate from file");
    case scmWinStore: return TrNoop("Select certificate from windows store");
    case scmCreateSelfSigned: return TrNoop("Create self signed certificate");
    case scmCertificateReq: return TrNoop("Create certificate signing request");
    case scmDirectConnection: return TrNoop("Try getting certificate by direct connection");
    case scmText: return TrNoop("Create certificate from text");
    // Named here instead of in a `default`, so that a compiler can warn when a new method has no
    // caption.
    case scmOwnStoreCertReq: break;
    }
    return "";
}

} // namespace

CertMethodPage::CertMethodPage(CertWizardHost& host, std::function<void(TSelectCertMethod)> choose)
    : CertWizardPage(host) {
    auto* layout = new QVBoxLayout(this);
    for (const TSelectCertMethod method : kMethodOrder) {
        auto* button = new QPushButton(Q(Tr(CaptionOf(method))));
        button->setMinimumHeight(34);
        button->setStyleSheet("text-align: left; padding-left: 12px;");
        connect(button, &QPushButton::clicked, this, [choose, method] { choose(method); });
        buttons_[method] = button;
        layout->addWidget(button);
    }
    layout->addStretch();
}

bool CertMethodPage::Shows(TSelectCertMethod method) const {
    // Asks relative to the page, so the answer holds even while the page itself is hidden. `at`
    // throws for a method without a button.
    return buttons_.at(method)->isVisibleTo(this);
}

void CertMethodPage::Prepare() {
    const MethodOffer offer = OfferedMethods(Values());
    // `kMethodOrder` has to contain the methods looked up with `[]` here: a missing one would be
    // inserted as a null button.
    if (offer.ownStoreWithRequests)
        buttons_[scmOwnStore]->setText(Q(Tr("Select previously imported certificate or request")));
    for (const auto& [method, button] : buttons_)
        button->setVisible(offer.shown.Contains(method));
    buttons_[scmDirectConnection]->setEnabled(offer.directEnabled);
    if (offer.preferred)
        buttons_[*offer.preferred]->setDefault(true);
}

PageButtons CertMethodPage::Enter() {
    // A chain fetched earlier would otherwise turn up in the preview beside a certificate chosen
    // another way.
    Values().replace = false;
    Host().FetchedChain().clear();
    return {false, false};
}

} // namespace qx5
