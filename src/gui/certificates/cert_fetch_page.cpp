/*
 * Fetches a server's certificate chain in the background and passes it to the wizard. Enter starts
 * one of two fetchers, each of which reports to the relay on its own thread; the relay queues the
 * outcome to the main loop, where FetchResult either stores the chain and moves on or shows the
 * error. The wait cursor is set in Enter and must be given back exactly once, whichever way the
 * fetch ends.
 */
#include "gui/certificates/cert_fetch_page.h"

#include "common/errors/network_errors.h"
#include "common/errors/security_errors.h"
#include "gui/certificates/cert_wizard_flow.h"
#include "gui/widgets/hint_label.h"
#include "gui/widgets/qt_text.h"
#include "oftp/line/ftp_certificate_fetch.h"
#include "oftp/line/tls_certificate_fetch.h"
#include "platform/format.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {

namespace {

// Both arrive on the fetcher's thread; the result is handed to the main loop, where it is read only while the
// page is still shown. A page that has gone drops it.
class PageFetchRelay final : public CertificateFetchListener {
public:
    explicit PageFetchRelay(CertFetchPage& page) : page_(page) {}

    void CertificateReceived(const CertificateList& chain) override {
        // The chain is captured by value, since the call runs later, when the fetcher's list may
        // be gone.
        QMetaObject::invokeMethod(
            &page_, [&page = page_, chain] { page.FetchResult(false, chain, TErrorType::etNoError, 0); },
            Qt::QueuedConnection);
    }

    void FetchFailed(TErrorType type, int code) override {
        QMetaObject::invokeMethod(
            &page_, [&page = page_, type, code] { page.FetchResult(true, {}, type, code); }, Qt::QueuedConnection);
    }

private:
    // The page owns the relay, so the reference stays valid as long as the relay lives.
    CertFetchPage& page_;
};

} // namespace

CertFetchPage::CertFetchPage(CertWizardHost& host) : CertWizardPage(host), status_(HintLabel({})) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addStretch();
}

// Both fetchers end here, while the page's members still exist, and a cursor still set is given
// back.
CertFetchPage::~CertFetchPage() {
    Stop();
    EndFetchCursor();
}

PageButtons CertFetchPage::Enter() {
    const FetchTarget target = FetchTargetOf(Values());
    status_->setText(Q(Format(Tr("Trying to connect to \"%s\"..."), target.host)));
    // A fetch left from an earlier visit must end before the next one starts; the relay is kept
    // and serves them all.
    Stop();
    if (!relay_)
        relay_ = std::make_unique<PageFetchRelay>(*this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fetchCursor_ = true;
    bool started = false;
    if (target.ftp) {
        ftpFetcher_ = std::make_unique<TFTPGetCertificate>(target.host, target.port, *relay_);
        started = ftpFetcher_->Start();
    } else {
        fetcher_ = std::make_unique<TTLSGetCertificate>(target.address, *relay_);
        started = fetcher_->Start();
    }
    if (started)
        return {false, false};
    // The fetch never began, so the page can't wait for FetchResult: it gives the cursor back,
    // shows the error itself and lets the operator go back.
    EndFetchCursor();
    status_->setText(Q(Format(Tr("Error retrieving certificate using direct connection to \"%s:%d\":\r\n\r\n%s"),
                              target.host, static_cast<int>(Values().gdPort), Tr("Unknown error"))));
    return {false, true};
}

void CertFetchPage::Stop() {
    fetcher_.reset();
    ftpFetcher_.reset();
}

// Qt stacks override cursors, so a second restore could take away one that other code has set. The
// flag makes further calls do nothing.
void CertFetchPage::EndFetchCursor() {
    if (std::exchange(fetchCursor_, false))
        QApplication::restoreOverrideCursor();
}

void CertFetchPage::FetchResult(bool isError, const CertificateList& chain, TErrorType type, int code) {
    // Comes before the page check, or an outcome dropped there would leave the wait cursor on.
    EndFetchCursor();
    if (Host().Page() != WizardPage::tshGetDirect)
        return;
    CertWizardValues& values = Values();
    // An empty chain counts as a failure even when the fetcher reported success; with etNoError
    // and code 0 its text comes from TLSErrorToText.
    if (isError || chain.empty()) {
        const std::string text = type == TErrorType::etTCPIPError
                                     ? TCPIPErrorToString(code, static_cast<int>(values.gdPort))
                                     : TLSErrorToText(code, true);
        status_->setText(Q(Format(Tr("Error retrieving certificate using direct connection to \"%s\":\r\n\r\n%s"),
                                  values.gdHost, text)));
        Host().EnableBack(true);
        return;
    }
    Host().FetchedChain() = chain;
    // The check above ensures that there is a first element. In TLS the server's own certificate
    // comes first in the chain.
    values.cert = chain.front();
    Host().GoOn(WizardPage::tshGetDirect);
}

} // namespace qx5
