/*
 * Keeps a local copy of a trust list up to date and hands out the certificates in it.
 * `LoadCertificates` drives the work: it gets a checked document from the local file or a
 * download, turns the result into a status, and replaces the certificates only when the list is
 * usable. The list's details and certificates are guarded by one mutex, which is held just for
 * short copies and changes, not during downloads or checks. Faults during loading are logged and
 * end in the status.
 */
#include "security/tsl/tsl_store.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/proxy.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "security/tsl/tsl_paths.h"
#include "security/validation/security_settings.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TProcessTSLResult;
using enum TTSLStatus;

const std::string kOdetteAddress = "://www.odette.org/TSL/TSL_OFTP2.XML";

std::string ServerFault(const TCertificateValidity& validity) {
    const std::string reasons = ValidityReasonToString(validity.reasons);
    switch (validity.detail) {
    case TValidityDetail::cvStorageError: return Tr("Storage error while validating server certificate.");
    case TValidityDetail::cvChainUnvalidated: return Format(Tr("Error validating certificate chain: %s"), reasons);
    default: return Format(Tr("Server certificate invalid: %s"), reasons);
    }
}

// `chain` must not be empty; its first entry is taken as the server's own certificate. Returns
// false to refuse the server.
bool HttpsCertificateValidate(const ITrustListChecks& database, const std::string& host, const CertificateList& chain) {
    const TCertificateValidity validity = database.ValidateForSSL(chain.front(), host, chain);
    if (!validity.IsValid())
        SysWatch().Error(Format(Tr("HTTPS connection to %s failed."), host) + " " + ServerFault(validity));
    return validity.IsValid();
}

} // namespace

TCertTSLStore::TCertTSLStore(std::string uri) : uri_(std::move(uri)) {
    const std::string name = Trim(TSLURIToFileName(uri_));
    if (name.empty())
        throw Exception(Tr("Missing document name!"));
    try {
        file_ = DirMan().MakeFolder(kTSLFolder) / name;
    } catch (const EOSError&) {
        throw Exception(Tr("Unable to create TSL directory!"));
    }
    info_.displayName = Format(Tr("TSL (%s)"), uri_);
}

std::string TCertTSLStore::TSLURIToFileName(std::string_view uri) {
    std::string rest = Tail(Trim(uri), ":");
    rest.erase(0, rest.find_first_not_of("/\\"));
    // Without a dot, `rfind` gives `npos`, which `substr` would reject; the minimum turns that
    // into an empty extension.
    const std::string extension = rest.substr(std::min(rest.rfind('.'), rest.size()));
    // The extension is added after the dots are replaced, so it keeps its own. Slashes come last
    // because the extension can hold some: for "host.x/list" it is ".x/list".
    return ReplaceAll(ReplaceAll(ReplaceAll(Tail(rest, "\\"), ".", "_") + extension, "/", "-"), "\\", "-");
}

std::string TCertTSLStore::GetName() const {
    const std::string name = Info().displayName;
    return name.empty() ? GetURI() : name;
}

CertificateList TCertTSLStore::Certificates() const {
    const std::lock_guard lock(mutex_);
    return certificates_;
}

TSLInfo TCertTSLStore::Info() const {
    const std::lock_guard lock(mutex_);
    return info_;
}

// `change` runs under the lock, so it must not call `Info` or `GetName`, which lock again.
void TCertTSLStore::ChangeInfo(const std::function<void(TSLInfo&)>& change) {
    const std::lock_guard lock(mutex_);
    change(info_);
}

// A list that cannot be used leaves the certificates of an earlier load in place. Without a
// document, the status stays at the download error it starts with.
bool TCertTSLStore::LoadCertificates(const ITrustListChecks& database, const TSLLoadOptions& options) {
    TTSLStatus status = tsDownloadError;
    try {
        if (const std::optional<TSLDocument> document = RefreshLocalCopy(database, options)) {
            ChangeInfo([&](TSLInfo& info) {
                info.nextUpdate = document->nextUpdate;
                info.sigCert = document->signer;
            });
            status = Report(document->result);
            if (document->IsUsable()) {
                TakeCertificates(*document);
                // Replaces the warning status too: a list within its grace period counts as
                // loaded.
                status = tsLoaded;
            }
        }
    } catch (const std::exception& error) {
        status = tsProcessError;
        LogFault(error, Format(Tr("Error loading TSL \"%s\": [%s] %s"), GetName(), GradeTag(error), error.what()));
    }
    // Set after the certificates, so that whoever sees `tsLoaded` also finds the new ones.
    ChangeInfo([&](TSLInfo& info) { info.status = status; });
    return status == tsLoaded;
}

TSLError TSLError::Of(const std::string& logged, const std::string& uri) {
    // Recognises the message by building it again in the current language. A match keeps the
    // untranslated pattern, so that `Shown` follows a later change of language.
    if (logged == Format(Tr(kTslDownloadFailed), uri))
        return {.format = kTslDownloadFailed, .subject = uri};
    return {.text = logged};
}

std::string TSLError::Shown() const {
    return format ? Format(Tr(format), subject) : text;
}

/// Gives the check of the local copy as it is afterwards; none when there still is none.
std::optional<TSLDocument> TCertTSLStore::RefreshLocalCopy(const ITrustListChecks& database,
                                                           const TSLLoadOptions& options) {
    const bool haveCopy = FileExists(file_);
    bool withinGrace = false;
    if (haveCopy && !options.forceDownload) {
        const TSLDocument local = CheckLocalCopy(database, true);
        if (local.result == prSuccess)
            return local;
        withinGrace = local.result == prSuccessExpired;
    }

    // With an expired but still usable copy, a failed download is only a warning. Under
    // `forceDownload` the copy was not checked, so it is an error.
    if (const std::optional<Bytes> download = DownloadTSL(database, options); !download) {
        SysWatch().Post(withinGrace ? TSWMessageType::smtWarning : TSWMessageType::smtError,
                        Format(Tr(kTslDownloadFailed), GetURI()));
    } else if (!haveCopy) {
        // There is no copy to lose, so the file is written first and checked at the end of this
        // method.
        Save(*download);
    } else {
        // Checked before it replaces the copy, so a bad download cannot displace a good list. If
        // it is unusable or cannot be saved, the old copy is checked again below.
        const TSLDocument fresh = ProcessTSL(*download, database, file_.filename().native(), !options.forceDownload);
        if (fresh.IsUsable() && Save(*download))
            return fresh;
    }
    return FileExists(file_) ? std::optional(CheckLocalCopy(database, false)) : std::nullopt;
}

std::optional<Bytes> TCertTSLStore::DownloadTSL(const ITrustListChecks& database, const TSLLoadOptions& options) try {
    HttpOptions http{.totalTimeout = 5min, .stop = options.stop};
    if (options.downloadDeadline) {
        // The lower bound of 1 ms keeps the timeout positive when the deadline has passed; 3.2 ms
        // left is rounded up to 4 ms.
        http.totalTimeout = std::max(std::chrono::ceil<Milliseconds>(*options.downloadDeadline - SteadyNow()), 1ms);
        // A silent server must leave time for the other lists.
        http.connectTimeout = 5s;
        http.idleTimeout = 5s;
    }
    TProxy::SetProxySettings(http);
    http.acceptServer = std::bind_front(HttpsCertificateValidate, std::cref(database));
    SysWatch().Status(Format(Tr("Downloading TSL from \"%s\"."), GetURI()));
    const Bytes list = HttpGet(GetURI(), http);
    ChangeInfo([](TSLInfo& info) { info.lastUpdate = Now(); });
    return list.empty() ? std::nullopt : std::optional(list);
} catch (const Exception& error) {
    SysWatch().ErrorFmt(Tr("Download error: %s"), error.what());
    return std::nullopt;
}

TSLDocument TCertTSLStore::CheckLocalCopy(const ITrustListChecks& database, bool noErrors) const {
    return ProcessTSL(ReadFile(file_), database, file_.filename().native(), noErrors);
}

bool TCertTSLStore::Save(BytesView list) const try {
    WriteFileDurably(file_, list);
    return true;
} catch (const Exception& error) {
    LogFault(error, Format(Tr("Error saving downloaded TSL as \"%s\": [%s] %s"), file_, GradeTag(error), error.what()));
    return false;
}

TTSLStatus TCertTSLStore::Report(TProcessTSLResult result) const {
    const auto fail = [](TTSLStatus status, const std::string& pattern, const std::string& subject) {
        SysWatch().ErrorFmt(pattern, subject);
        return status;
    };
    switch (result) {
    case prSuccess: return tsLoaded;
    case prSuccessExpired: SysWatch().Warning(Format(Tr("TSL \"%s\" is expired."), GetName())); return tsWarnExpired;
    case prExpired: return fail(tsErrExpired, Tr("TSL \"%s\" is expired since more than two weeks."), GetName());
    case prNoXML:
        return fail(tsProcessError, Tr("File returned from \"%s\" seems to be no or an invalid XML file."), GetURI());
    case prNoTSL:
        return fail(tsProcessError, Tr("File returned from \"%s\" seems to be no (valid) TSL file."), GetURI());
    case prSigError: return fail(tsVerifyError, Tr("Verification of TSL \"%s\" signature failed."), GetName());
    default: return fail(tsProcessError, Tr("Error processing TSL \"%s\""), GetName());
    }
}

void TCertTSLStore::TakeCertificates(const TSLDocument& document) {
    CertificateList certificates;
    for (const std::string& text : document.certificates) {
        // One unreadable entry is skipped and does not cost the others.
        try {
            const Certificate certificate = Certificate::FromDer(FromBase64(text).value_or(""));
            if (std::ranges::count(certificates, certificate) == 0)
                certificates.push_back(certificate);
        } catch (const Exception& error) {
            SysWatch().Warning(Format(Tr("Error reading certificate data: %s"), error.what()));
        }
    }
    // Tests the texts, not the results: if 3 entries all fail to read, the log says that 0 were
    // loaded.
    if (document.certificates.empty())
        SysWatch().Hint(Format(Tr("No certificates found in TSL \"%s\""), GetName()));
    else
        SysWatch().Status(Format(Tr("%d certificates loaded from TSL \"%s\""), certificates.size(), GetName()),
                          kDetail);
    // Locked only now, because `GetName` above takes the same mutex. Readers get the old list or
    // the new one, never a mix.
    const std::lock_guard lock(mutex_);
    certificates_ = std::move(certificates);
}

TCertOdetteTSLStore::TCertOdetteTSLStore() : TCertTSLStore("http" + kOdetteAddress) {}

// Reads the setting on each call, so a change applies from the next download; the file name stays
// the same because it leaves the scheme out.
std::string TCertOdetteTSLStore::GetURI() const {
    return (Settings().Get(kOdetteTSLUnsecure) ? "http" : "https") + kOdetteAddress;
}

} // namespace qx5
