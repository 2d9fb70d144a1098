#pragma once

#include "common/errors/error_types.h"
#include "gui/certificates/cert_wizard_page.h"

#include <memory>

class QLabel;

namespace qx5 {

class CertificateFetchListener;
class TFTPGetCertificate;
class TTLSGetCertificate;

/// Asks the partner's server for its certificate while the page is shown: a plain TLS server, or an FTP server
/// that is asked for TLS first (explicit FTPS). The fetch runs on a thread of its own and hands its outcome to the
/// main loop; an outcome that arrives once the page is left is dropped.
class CertFetchPage final : public CertWizardPage {
public:
    explicit CertFetchPage(CertWizardHost& host);
    ~CertFetchPage() override;

    PageButtons Enter() override;
    /// The outcome of a fetch, as the fetcher's thread hands it over.
    void FetchResult(bool isError, const CertificateList& chain, TErrorType type, int code);
    /// Takes back the wait cursor of a fetch, once.
    void EndFetchCursor();
    /// Ends a fetch under way; within a moment, as it watches its stop.
    void Stop();
    QLabel& Status() { return *status_; }

private:
    QLabel* status_;
    bool fetchCursor_ = false; ///< a fetch set the wait cursor
    /// Hands a fetch's outcome from the fetcher's thread to the main loop; it outlives both fetchers.
    std::unique_ptr<CertificateFetchListener> relay_;
    std::unique_ptr<TTLSGetCertificate> fetcher_;
    std::unique_ptr<TFTPGetCertificate> ftpFetcher_;
};

} // namespace qx5
