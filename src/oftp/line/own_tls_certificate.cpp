/*
 * Keeps the own TLS certificate ready for use: each request looks up the hash of the chosen
 * certificate and reloads only when that hash has changed. Get and Test both take the mutex, call
 * Refresh and then read the cached certificate and flaw; Refresh and Load rely on that lock and
 * take none themselves. Loading records one flaw, while the validity period is compared with the
 * clock at each use, since a cached certificate can run out without its hash changing.
 */
#include "oftp/line/own_tls_certificate.h"

#include "common/errors/fault_report.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

namespace qx5 {
namespace {

using FlawCode = OwnTlsCertificate::Flaw::Code;

/// A flaw with the text of its code.
OwnTlsCertificate::Flaw Named(FlawCode code) {
    switch (code) {
    case FlawCode::notChosen: return {code, Tr("No own certificate specified for TLS authentication.")};
    case FlawCode::notInStore:
        return {code, Tr("The specified own certificate for TLS authentication was not found in certificate store.")};
    case FlawCode::keyInaccessible:
        return {code, Tr("Private key of own certificate for TLS authentication is not accessible.")};
    case FlawCode::issuersMissing:
        return {code, Tr("Issuer and/or root certificates of own certificate for TLS authentication not found.")};
    case FlawCode::expired: return {code, Tr("Own certificate for TLS authentication is expired.")};
    case FlawCode::invalid: return {code, Tr("Own certificate for TLS authentication is invalid.")};
    case FlawCode::loadFailed: return {code, Tr("Error loading own certificate for TLS authentication")};
    case FlawCode::none: break;
    }
    return {};
}

} // namespace

std::string TlsWithoutCertificateWarning() {
    return Format("%s %s", Named(FlawCode::notChosen).text,
                  Tr("OFTP over TLS (port 6619) takes no calls until a TLS certificate is added in the OFTP2 security "
                     "settings; a station without partners over TLS needs none."));
}

void OwnTlsCertificate::Refresh() {
    const std::string sha1 = CertDB().GetOwnCertSHA1Hash(0, false, Now(), TCertUsage::cuOFTP2_TLS);
    // The flag makes the first call load even when no certificate is chosen: the hash is then
    // empty and equals the initial one, yet Load must run to record notChosen.
    if (!loaded_ || sha1 != sha1_) {
        loaded_ = true;
        sha1_ = sha1;
        Load();
    }
}

std::optional<Certificate> OwnTlsCertificate::Get(CertificateList& chain) {
    const std::lock_guard lock(mutex_);
    Refresh();
    // Without its issuers the certificate is still presented: the partner may know them.
    if ((flaw_.code != FlawCode::none && flaw_.code != FlawCode::issuersMissing) || !certificate_ ||
        certificate_->NotAfter() < SystemNow() || certificate_->NotBefore() > SystemNow())
        return std::nullopt;
    chain = chain_;
    return certificate_;
}

OwnTlsCertificate::Flaw OwnTlsCertificate::Test() {
    const std::lock_guard lock(mutex_);
    Refresh();
    // A flaw found on loading goes first; only a certificate that loaded without one is held
    // against the clock here. The code expired covers both ends of the period, so one that is not
    // yet valid gets it too.
    if (flaw_.code == FlawCode::none && certificate_ &&
        (certificate_->NotAfter() < SystemNow() || certificate_->NotBefore() > SystemNow()))
        return Named(FlawCode::expired);
    return flaw_;
}

void OwnTlsCertificate::Load() {
    certificate_.reset();
    chain_.clear();
    flaw_ = {};
    if (sha1_.empty()) {
        flaw_ = Named(FlawCode::notChosen);
        return;
    }
    try {
        auto certificate = CertDB().FindCertificateBySHA1(sha1_, TCertDBStore::csOwn, true);
        if (!certificate) {
            flaw_ = Named(FlawCode::notInStore);
            return;
        }
        if (!certificate->Key()) {
            flaw_ = Named(FlawCode::keyInaccessible);
            return;
        }
        // Stored before it is validated, so that an expired or invalid certificate, or one without
        // issuers, stays beside its flaw; the returns above leave none.
        certificate_ = std::move(certificate);
        // The first finding wins: expiry is named ahead of general invalidity, and the chain is
        // exported only for a certificate that passes both tests.
        const TCertificateValidity validity = CertDB().Trust().Validate(*certificate_);
        if (validity.reasons.Contains(TValidityReason::vrExpired))
            flaw_ = Named(FlawCode::expired);
        else if (!validity.IsValid())
            flaw_ = Named(FlawCode::invalid);
        else if (!CertDB().ExportChainToStore(*certificate_, chain_, false))
            flaw_ = Named(FlawCode::issuersMissing);
    } catch (const std::exception& error) {
        // Validation or export may throw after the certificate was stored, so it is dropped again
        // and loadFailed stands without one.
        certificate_.reset();
        flaw_ = Named(FlawCode::loadFailed);
        flaw_.text = Format("%s: [%s] %s", flaw_.text, GradeText(GradeOf(error)), error.what());
    }
}

} // namespace qx5
