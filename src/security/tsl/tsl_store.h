#pragma once

#include "platform/clock.h"
#include "platform/path.h"
#include "security/tsl/trust_list_checks.h"
#include "security/tsl/tsl_document.h"
#include "security/validation/trusted_cert_store.h"

#include "platform/format.h"

#include <functional>
#include <mutex>
#include <stop_token>

namespace qx5 {

enum class TTSLStatus {
    tsUnknown,
    tsLoaded,
    tsWarnExpired,
    tsErrExpired,
    tsDownloadError,
    tsProcessError,
    tsVerifyError
};
enum class TTSLProcessingState { tpsNotReady, tpsBusy, tpsReady, tpsError };

/// What a download that failed logs; the list's error keeps it untranslated.
inline constexpr const char* kTslDownloadFailed = TrNoop("Error downloading TSL from \"%s\"");

/// The last error of a list's update, in the language in force where it is shown: a text of our own is kept with its
/// subject and translated when shown, any other as it was logged.
struct TSLError {
    const char* format = nullptr; ///< untranslated, with one "%s" for `subject`
    std::string subject;
    std::string text;

    /// The error that `logged` is, for the list at `uri`.
    static TSLError Of(const std::string& logged, const std::string& uri);
    std::string Shown() const;
    bool operator==(const TSLError&) const = default;
};

/// How a trust list stands.
struct TSLInfo {
    std::string displayName;
    TTSLProcessingState procState = TTSLProcessingState::tpsNotReady;
    TTSLStatus status = TTSLStatus::tsUnknown; ///< of the last load
    TSLError lastError;
    DateTime lastUpdate; ///< of the last download; zero when unknown
    DateTime nextUpdate;
    std::optional<Certificate> sigCert;
};

struct TSLLoadOptions {
    bool forceDownload = false;
    std::optional<SteadyTime> downloadDeadline;
    std::stop_token stop;
};

/// The issuers of one trust list, which it downloads and keeps a good copy of. One thread at a time loads it; any
/// may read it meanwhile, and sees the certificates that were loaded last.
class TCertTSLStore : public TTrustedCertStore {
public:
    /// Throws when the address yields no file name, or the folder cannot be made.
    explicit TCertTSLStore(std::string uri);

    static std::string TSLURIToFileName(std::string_view uri);

    virtual std::string GetURI() const { return uri_; }
    std::string GetName() const override;
    CertificateList Certificates() const override;
    const Path& FileName() const { return file_; }
    TSLInfo Info() const;
    void ChangeInfo(const std::function<void(TSLInfo&)>& change);

    /// Brings the local copy up to date and takes its certificates. A failure is logged and leaves the earlier ones.
    bool LoadCertificates(const ITrustListChecks& database, const TSLLoadOptions& options);

private:
    std::optional<TSLDocument> RefreshLocalCopy(const ITrustListChecks& database, const TSLLoadOptions& options);
    std::optional<Bytes> DownloadTSL(const ITrustListChecks& database, const TSLLoadOptions& options);
    TSLDocument CheckLocalCopy(const ITrustListChecks& database, bool noErrors) const;
    bool Save(BytesView list) const;
    TTSLStatus Report(TProcessTSLResult result) const;
    void TakeCertificates(const TSLDocument& document);

    const std::string uri_;
    Path file_;
    mutable std::mutex mutex_;
    TSLInfo info_;
    CertificateList certificates_;
};

/// Odette's list of the issuers of OFTP 2 certificates.
class TCertOdetteTSLStore final : public TCertTSLStore {
public:
    TCertOdetteTSLStore();

    std::string GetURI() const override;
};

} // namespace qx5
