// The issuers that the certificate database trusts, and how it adjusts the validator's verdicts for each use.

#include "security/certdb/cert_trust.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "platform/files.h"
#include "platform/pki/pki_error.h"
#include "security/certdb/cert_paths.h"
#include "security/validation/cert_texts.h"
#include "security/validation/security_settings.h"

namespace qx5 {
namespace {

using enum TCerDBInitState;
using enum TValidityDetail;
using enum TValidityReason;

constexpr auto kTSLUpdateInterval = std::chrono::hours(6);
/// The first downloads have a limit of their own, but asking whether the lists' signers are revoked takes time too.
constexpr auto kLongestWaitForLists = std::chrono::seconds(20);

// Turns an exception from the validator into the verdict cvStorageError with vrFailure and a
// warning in the log, so that the validations built on it need not handle one.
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
    // The validator reports cvSelfSigned without saying whether the certificate is trusted. One
    // that IsTrusted does not confirm becomes invalid for an unknown CA; other verdicts pass
    // unchanged.
    if (validity.detail == cvSelfSigned && !validator.IsTrusted(certificate))
        return {cvInvalid, {vrUnknownCA}};
    return validity;
}

/// This root lacks the key usage for the authorities that it has certified.
bool NeedsKeyUsageWaiver(const Certificate& certificate) {
    // Goes by the issuer's common name and applies to CA certificates alone: an end certificate
    // from the same issuer gets no waiver.
    return certificate.IsCA() && certificate.Issuer().CommonName() == "DAZIRI CA Root";
}

ValidationOptions ForServer(const std::string& host, const CertificateList& presented) {
    return {.tlsServer = true, .hosts = {host}, .intermediates = presented};
}

} // namespace

CertTrust::CertTrust(std::mutex& sync, TQX5_Validator& validator, const TCertFileStore& partners,
                     const OperationPtr& operation)
    : sync_(sync), validator_(validator), partners_(partners), operation_(operation),
      defaultStore_(DirMan().Locate(kDefaultStoreFile), Tr("!QX5 default store")),
      userStore_(LocateRenaming(kUserStoreFile, "$CERT$\\CACerificates.p7b"), Tr("User store")) {
    LoadIssuerStores();
    tslList_ = std::make_unique<TTSLStoreList>(*this, DirMan().Locate(kTSLListFile));
    // Runs after later updates too, so that freshly loaded lists reach the validator.
    tslFinished_ = tslList_->AddOnUpdateFinishedHandler([this] { TSLsLoaded(); });
    tslList_->Load();
    settingsChanged_ = Settings().SetGroupChanged(kSecurityGroup, [this](auto&&...) { UpdateValidator(); });
}

// Ends the list's work while the members that it may call back into still exist.
CertTrust::~CertTrust() {
    DestroyTSLList();
}

void CertTrust::LoadIssuerStores() {
    for (TCertFileStore* store : {&defaultStore_, &userStore_}) {
        // Tried store by store, so that a damaged file does not keep the other store from loading.
        try {
            store->LoadCertificates();
        } catch (const EPkiError& error) {
            LogFault(error, Format(Tr("Error adding validation store \"%s\": [%s] %s"), store->GetName(),
                                   GradeTag(error), error.what()));
            if (store == &userStore_) // which the next addition would overwrite
                MoveDamagedFileAside(store->FileName());
        }
    }
}

void CertTrust::Activate() {
    if (state_ != isNotInitialized)
        return;
    // Has to come before UpdateValidator, which leaves out the default store while the state is
    // isNotInitialized.
    state_ = isRegLoaded;
    UpdateValidator();
    // With no lists to wait for, the initialisation is completed at once.
    if (!Settings().Get(kUseTSL) || !tslList_ || tslList_->Stores().empty())
        return TSLsLoaded();
    tslList_->Update({.isInit = true});
    // Whichever comes first, the end of the update or this timer, completes the initialisation.
    // The other then finds it done, or is stopped.
    firstUpdateLimit_ = MainThread().PostDelayed(kLongestWaitForLists, [this] { TSLsLoaded(); });
}

bool CertTrust::GetInitialized() const {
    // The state is atomic, but the lock makes a caller wait for a rebuild that TSLsLoaded has
    // under way.
    const std::lock_guard lock(sync_);
    return state_ == isInitialized;
}

void CertTrust::StopFirstUpdateLimit() {
    // The exchange forgets the timer before stopping it, so a second call finds nothing to stop.
    if (const auto timer = std::exchange(firstUpdateLimit_, std::nullopt))
        MainThread().StopTimer(*timer);
}

// Reached from Activate when there are no lists to wait for, from the time limit and from the end
// of an update. It rebuilds the validator each time, but starts the periodic updates and calls the
// waiting handlers just once.
void CertTrust::TSLsLoaded() {
    StopFirstUpdateLimit();
    // Under one lock, so that whoever sees the new state finds the lists trusted.
    const SourceChoice choice = ChosenSources();
    std::unique_lock lock(sync_);
    // The exchange yields the former state: coming from isRegLoaded, first is true; when a late
    // list arrives after the time limit, the state was isInitialized already and first is false.
    const bool first = state_.exchange(isInitialized) != isInitialized;
    UpdateValidatorLocked(choice);
    // The handlers below must run without the lock: one that calls GetInitialized would otherwise
    // block on a mutex that its own thread holds.
    lock.unlock();
    if (!first)
        return;
    nextTSLUpdate_ = SteadyNow() + kTSLUpdateInterval;
    tslUpdater_ = OdetteInterface().RegisterModule({.name = "TSLUpdater", .OnTimer = [this] { OdIntfTimerProc(); }});
    onFullyInitialized_.ForEach([](const auto&) { return true; }, [](const auto& handler) { handler(); });
}

// The timer may tick far more often than lists are due. The deadline moves on even while the lists
// are switched off, so switching them on does not start a download by itself: with a deadline
// passed at 6 hours, the next chance comes after about 12.
void CertTrust::OdIntfTimerProc() {
    if (SteadyNow() <= nextTSLUpdate_)
        return;
    nextTSLUpdate_ = SteadyNow() + kTSLUpdateInterval;
    if (tslList_ && Settings().Get(kUseTSL))
        tslList_->Update({});
}

Subscription CertTrust::AddFullyInitializedHandler(std::function<void()> handler) {
    // GetInitialized has released the lock again when the handler runs. Check and registration
    // cannot be split by TSLsLoaded, as both belong to the main thread.
    if (!GetInitialized())
        return onFullyInitialized_.Add(std::move(handler));
    handler();
    return {};
}

void CertTrust::DestroyTSLList() {
    if (!tslList_)
        return;
    StopFirstUpdateLimit();
    // Comes before Stop, so that the worker is not held up by a validation that waits for a
    // server.
    validator_.StopFetching();
    tslList_->Stop(); // without the lock, which the worker may need in order to end
    const SourceChoice choice = ChosenSources();
    const std::lock_guard lock(sync_);
    // Dropped under the same lock as the rebuild, so that no other holder of the lock finds the
    // list gone while its certificates still count as sources.
    tslList_.reset();
    UpdateValidatorLocked(choice);
}

bool CertTrust::ListsHoldLocked(const Certificate& certificate) const {
    return tslList_ &&
           std::ranges::any_of(tslList_->Stores(), [&](const auto& list) { return list->Contains(certificate); });
}

/// The partners' store is the database's, read under its lock as the issuers' stores are.
bool CertTrust::PartnerStoreHolds(const Certificate& certificate) const {
    const std::lock_guard lock(sync_);
    // The digest finds the candidate, and the comparison then covers the certificate itself.
    // Finding nothing counts as unequal. The lock is not recursive, so the caller must not hold
    // it.
    return partners_.Find(certificate.Sha1()) == certificate;
}

std::vector<std::string> CertTrust::ListIsserCommonNames() const {
    const std::lock_guard lock(sync_);
    return {issuerNames_.begin(), issuerNames_.end()};
}

CertTrust::SourceChoice CertTrust::ChosenSources() {
    return {.useSysStores = Settings().Get(kUseWinStore),
            .mandatoryCheck = Settings().Get(kMandatoryRevocationCheck),
            .useDefaults = Settings().Get(kUseQX5Store),
            .useLists = Settings().Get(kUseTSL)};
}

void CertTrust::UpdateValidator() {
    const SourceChoice choice = ChosenSources();
    const std::lock_guard lock(sync_);
    UpdateValidatorLocked(choice);
}

// The sources grow with the state: the user's store at first, the default store from isRegLoaded
// on, the trust lists once isInitialized. The settings can leave out the default store and the
// lists, but not the user's store. The caller holds the lock and has read the choice before taking
// it.
void CertTrust::UpdateValidatorLocked(const SourceChoice& choice) {
    TQX5_Validator::Sources sources{.useSysStores = choice.useSysStores, .mandatoryCheck = choice.mandatoryCheck};
    if (choice.useDefaults && state_ != TCerDBInitState::isNotInitialized)
        sources.stores.push_back(&defaultStore_);
    // While an update runs, each list still has the certificates that it loaded last.
    const TTSLStoreList::StoreList lists = choice.useLists && state_ == TCerDBInitState::isInitialized && tslList_
                                               ? tslList_->Stores()
                                               : TTSLStoreList::StoreList();
    for (const auto& list : lists)
        sources.stores.push_back(list.get());
    sources.stores.push_back(&userStore_);
    validator_.Rebuild(sources);

    // Built from the same stores as the validator's, so the names follow the settings. A subject
    // found in two stores appears once, and issuers from the system's stores are not listed.
    issuerNames_.clear();
    for (const TTrustedCertStore* store : sources.stores)
        for (const Certificate& issuer : store->Certificates())
            issuerNames_.insert(RDNToString(issuer.Subject()));
}

TCertificateValidity CertTrust::Validate(const Certificate& certificate, std::optional<SystemTime> moment) const {
    return Run(validator_, certificate, {.moment = moment, .noCAKeyUsage = NeedsKeyUsageWaiver(certificate)});
}

std::vector<std::string> CertTrust::ValidateProtocol(const Certificate& certificate,
                                                     const ValidationOptions& options) const {
    std::vector<std::string> protocol;
    // The verdict is dropped. If the validation throws, the steps noted until then are still
    // returned.
    Run(validator_, certificate, options, &protocol);
    return protocol;
}

TCertificateValidity CertTrust::ValidateTrusted(const Certificate& certificate,
                                                const ValidationOptions& options) const {
    ValidationOptions adjusted = options;
    // The certificate can add the waiver, but never takes away one that the caller asked for.
    adjusted.noCAKeyUsage = options.noCAKeyUsage || NeedsKeyUsageWaiver(certificate);
    return RunTrusted(validator_, certificate, adjusted);
}

TCertificateValidity CertTrust::ValidateIncomingTLS(const Certificate& certificate, TIssuerType issuerType,
                                                    const CertificateList& presented) const {
    const TCertificateValidity validity =
        Run(validator_, certificate,
            {.noCAKeyUsage = issuerType == TIssuerType::knownIssuerNoKey, .intermediates = presented});
    // Without the client purpose the certificate is invalid whatever the verdict was, and the
    // reasons found so far are kept. A storage error stays as it is, since it says nothing about
    // the certificate. A self-signed verdict is returned as it stands, unlike for outgoing
    // connections.
    if (validity.detail != cvStorageError && !certificate.Has(KeyPurpose::ClientAuthentication))
        return {cvInvalid, validity.reasons | TValidityReasons{vrNoKeyUsage}};
    return validity;
}

TCertificateValidity CertTrust::ValidateOutgoingTLS(const Certificate& certificate, const TlsServer& server,
                                                    TIssuerType issuerType, const CertificateList& presented) const {
    ValidationOptions options{.noCAKeyUsage = issuerType == TIssuerType::knownIssuerNoKey, .intermediates = presented};
    // With noDomain the hosts stay empty, so no name is handed over for comparison.
    if (!server.noDomain)
        options.hosts = {server.domainName, server.ipAddress};
    const TCertificateValidity validity = Run(validator_, certificate, options);
    // Being in an issuers' store does not help here: a self-signed certificate has to be the very
    // one stored for a partner.
    if (validity.detail == cvSelfSigned && !PartnerStoreHolds(certificate))
        return {cvInvalid, {vrIdentityMismatch}};
    return validity;
}

TCertificateValidity CertTrust::ValidateForSSL(const Certificate& certificate, const std::string& host,
                                               const CertificateList& presented) const {
    return RunTrusted(validator_, certificate, ForServer(host, presented));
}

TCertificateValidity CertTrust::ValidateForEmail(const Certificate& certificate, const std::string& host,
                                                 const CertificateList& presented) const try {
    std::unique_lock lock(sync_);
    // Copies let the validation run without the lock. They are declared before the validator that
    // points to them, and so outlive it.
    const TCertFileStore defaults = defaultStore_;
    const TCertFileStore users = userStore_;
    lock.unlock();
    TQX5_Validator validator;
    // The default store takes part whatever kUseQX5Store says, and the trust lists are left out.
    validator.Rebuild({.stores = {&defaults, &users}, .useSysStores = Settings().Get(kUseWinStore)});
    return RunTrusted(validator, certificate, ForServer(host, presented));
} catch (const std::exception&) {
    // Catches failures of copying and rebuilding; those of the validation itself are already
    // turned into a verdict by Run.
    return {cvStorageError};
}

TIssuerType CertTrust::AnalyzeCACertificate(const Certificate& certificate, bool isIssuerInChain) {
    if (certificate.Has(KeyUsage::CertificateSigning))
        return TIssuerType::knownIssuer;
    // Tolerates a missing extension, not a contrary one: a self-signed issuer whose key usage
    // extension lacks CertificateSigning is an unknownIssuer. The TLS validations turn
    // knownIssuerNoKey into the key usage waiver.
    if (!certificate.HasKeyUsageExtension() && isIssuerInChain && certificate.IsSelfSigned())
        return TIssuerType::knownIssuerNoKey;
    return TIssuerType::unknownIssuer;
}

} // namespace qx5
