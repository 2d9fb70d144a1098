// What the database gives its validator to trust, and how it adjusts the verdicts for each use.

#include "common/settings/settings.h"
#include "security/certdb/cert_db.h"
#include "security/validation/cert_texts.h"
#include "security/validation/security_settings.h"

namespace qx5 {
namespace {

using enum TValidityDetail;
using enum TValidityReason;

// All validations in this file come through here. An exception from the validator becomes a
// verdict of cvStorageError with vrFailure, plus a warning, so that callers deal with one kind of
// result.
TCertificateValidity Run(const TQX5_Validator& validator, const Certificate& certificate,
                         const ValidationOptions& options, std::vector<std::string>* protocol = nullptr) try {
    return validator.Validate(certificate, options, protocol);
} catch (const std::exception& error) {
    SysWatch().Warning(Format(Tr("Error validating a certificate: %s"), Describe(error)));
    return {cvStorageError, {vrFailure}};
}

TCertificateValidity RunTrusted(const TQX5_Validator& validator, const Certificate& certificate,
                                const ValidationOptions& options) {
    const TCertificateValidity validity = Run(validator, certificate, options);
    // A self-signed certificate has no issuer to vouch for it, so that verdict stands only if the
    // validator trusts this very certificate. Other verdicts pass unchanged.
    if (validity.detail == cvSelfSigned && !validator.IsTrusted(certificate))
        return {cvInvalid, {vrUnknownCA}};
    return validity;
}

/// This root lacks the key usage for the authorities that it has certified.
bool NeedsKeyUsageWaiver(const Certificate& certificate) {
    return certificate.IsCA() && certificate.Issuer().CommonName() == "DAZIRI CA Root";
}

ValidationOptions ForServer(const std::string& host, const CertificateList& presented) {
    return {.tlsServer = true, .hosts = {host}, .intermediates = presented};
}

} // namespace

TCertDB::SourceChoice TCertDB::ChosenSources() {
    return {.useSysStores = Settings().Get(kUseWinStore),
            .mandatoryCheck = Settings().Get(kMandatoryRevocationCheck),
            .useDefaults = Settings().Get(kUseQX5Store),
            .useLists = Settings().Get(kUseTSL)};
}

void TCertDB::UpdateValidator() {
    // The settings are read before locking, so this call doesn't hold the database's lock
    // meanwhile.
    const SourceChoice choice = ChosenSources();
    const std::lock_guard lock(sync_);
    UpdateValidatorLocked(choice);
}

// The caller must hold the lock. The user store always takes part, the default store once the
// state has left isNotInitialized, and the trust lists only in isInitialized. So in any other
// state, with both settings on, the validator gets the default and user stores but no lists.
void TCertDB::UpdateValidatorLocked(const SourceChoice& choice) {
    TQX5_Validator::Sources sources{.useSysStores = choice.useSysStores, .mandatoryCheck = choice.mandatoryCheck};
    if (choice.useDefaults && state_ != TCerDBInitState::isNotInitialized)
        sources.stores.push_back(&defaultStore_);
    // While an update runs, each list still has the certificates that it loaded last.
    const TTSLStoreList::StoreList lists = choice.useLists && state_ == TCerDBInitState::isInitialized && tslList_
                                               ? tslList_->Stores()
                                               : TTSLStoreList::StoreList();
    // The validator is given plain pointers; `lists` holds the stores to the end of this function,
    // through the rebuild and the loop over the names.
    for (const auto& list : lists)
        sources.stores.push_back(list.get());
    sources.stores.push_back(&userStore_);
    validator_.Rebuild(sources);

    // The names are rebuilt from the same stores as the validator, so the two stay in step.
    // Issuers from the system stores are not among them, as those are passed on only as a flag.
    issuerNames_.clear();
    for (const TTrustedCertStore* store : sources.stores)
        for (const Certificate& issuer : store->Certificates())
            issuerNames_.insert(RDNToString(issuer.Subject()));
}

TCertificateValidity TCertDB::Validate(const Certificate& certificate, std::optional<SystemTime> moment) const {
    return Run(validator_, certificate, {.moment = moment, .noCAKeyUsage = NeedsKeyUsageWaiver(certificate)});
}

std::vector<std::string> TCertDB::ValidateProtocol(const Certificate& certificate,
                                                   const ValidationOptions& options) const {
    std::vector<std::string> protocol;
    Run(validator_, certificate, options, &protocol);
    return protocol;
}

// Only a ctCertificate reference can be invalid; other types give false without a check. A
// reference whose certificate can't be found counts as invalid, and a zero `moment` means now.
bool TCertDB::IsInvalid(const TCertReference& reference, DateTime moment) const {
    if (reference.type != TCertRefType::ctCertificate)
        return false;
    const std::optional<Certificate> certificate = GetCert(reference);
    return !certificate || !Validate(*certificate, moment.IsZero() ? SystemNow() : moment.ToSystem()).IsValid();
}

TCertificateValidity TCertDB::ValidateTrusted(const Certificate& certificate, const ValidationOptions& options) const {
    ValidationOptions adjusted = options;
    // A waiver requested by the caller is kept; the check of the certificate can only add one.
    adjusted.noCAKeyUsage = options.noCAKeyUsage || NeedsKeyUsageWaiver(certificate);
    return RunTrusted(validator_, certificate, adjusted);
}

TCertificateValidity TCertDB::ValidateIncomingTLS(const Certificate& certificate, TIssuerType issuerType,
                                                  const CertificateList& presented) const {
    const TCertificateValidity validity =
        Run(validator_, certificate,
            {.noCAKeyUsage = issuerType == TIssuerType::knownIssuerNoKey, .intermediates = presented});
    // This overrules even a good verdict: a valid certificate without the client purpose becomes
    // cvInvalid with vrNoKeyUsage, and reasons found earlier are kept. A storage error passes
    // unchanged, since it says nothing about the certificate.
    if (validity.detail != cvStorageError && !certificate.Has(KeyPurpose::ClientAuthentication))
        return {cvInvalid, validity.reasons | TValidityReasons{vrNoKeyUsage}};
    return validity;
}

TCertificateValidity TCertDB::ValidateOutgoingTLS(const Certificate& certificate, const TlsServer& server,
                                                  TIssuerType issuerType, const CertificateList& presented) const {
    ValidationOptions options{.noCAKeyUsage = issuerType == TIssuerType::knownIssuerNoKey, .intermediates = presented};
    // With `noDomain` set, the list of hosts stays empty; otherwise both the domain name and the
    // address are handed over.
    if (!server.noDomain)
        options.hosts = {server.domainName, server.ipAddress};
    const TCertificateValidity validity = Run(validator_, certificate, options);
    // Here a self-signed certificate is accepted by its presence in the partner store, not by the
    // validator's trust as in RunTrusted.
    if (validity.detail == cvSelfSigned && !IsCertificatePresent(certificate, csPartner))
        return {cvInvalid, {vrIdentityMismatch}};
    return validity;
}

TCertificateValidity TCertDB::ValidateForSSL(const Certificate& certificate, const std::string& host,
                                             const CertificateList& presented) const {
    return RunTrusted(validator_, certificate, ForServer(host, presented));
}

TCertificateValidity TCertDB::ValidateForEmail(const Certificate& certificate, const std::string& host,
                                               const CertificateList& presented) const try {
    // The lock is held only while the two stores are copied, so a slow validation doesn't block
    // the database. The copies are declared before the validator, which gets pointers to them, and
    // so outlive it.
    std::unique_lock lock(sync_);
    const TCertFileStore defaults = defaultStore_;
    const TCertFileStore users = userStore_;
    lock.unlock();
    TQX5_Validator validator;
    validator.Rebuild({.stores = {&defaults, &users}, .useSysStores = Settings().Get(kUseWinStore)});
    return RunTrusted(validator, certificate, ForServer(host, presented));
} catch (const std::exception&) {
    // Reached when copying, reading the settings or the rebuild fails; errors of the validation
    // itself are already turned into a verdict by Run.
    return {cvStorageError};
}

// The signing usage settles the matter first. Without it, only a self-signed issuer in the chain
// that has no key usage extension at all is accepted, as knownIssuerNoKey, which the TLS
// validations turn into `noCAKeyUsage`. An extension that is present but lacks signing gives
// unknownIssuer.
TIssuerType TCertDB::AnalyzeCACertificate(const Certificate& certificate, bool isIssuerInChain) {
    if (certificate.Has(KeyUsage::CertificateSigning))
        return TIssuerType::knownIssuer;
    if (!certificate.HasKeyUsageExtension() && isIssuerInChain && certificate.IsSelfSigned())
        return TIssuerType::knownIssuerNoKey;
    return TIssuerType::unknownIssuer;
}

} // namespace qx5
