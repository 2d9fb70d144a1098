// The life cycle of the certificate database, and its stores.

#include "security/certdb/cert_db.h"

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

constexpr auto kTSLUpdateInterval = std::chrono::hours(6);
/// The first downloads have a limit of their own, but asking whether the lists' signers are revoked takes time too.
constexpr auto kLongestWaitForLists = std::chrono::seconds(20);

/// Older versions misspelt the names of three files.
Path LocateRenaming(std::string_view file, std::string_view misspelt) {
    const Path current = DirMan().Locate(file);
    const Path old = DirMan().Locate(misspelt);
    if (!FileExists(current) && FileExists(old)) {
        std::error_code ignored;
        std::filesystem::rename(old, current, ignored);
    }
    return current;
}

std::optional<Certificate> KeyAsAsked(const std::optional<Certificate>& certificate, bool copyPrivateKey) {
    return certificate && !copyPrivateKey ? certificate->WithoutKey() : certificate;
}

} // namespace

TCertDB::TCertDB()
    : operation_(SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "SECURITY")),
      ownCertificates_(LocateRenaming(kOwnCertificatesFile, "$CERT$\\OwnCerificates.pem"), Tr("Own certificates")),
      partnerCertificates_(LocateRenaming(kPartnerCertificatesFile, "$CERT$\\PartnerCerificates.p7b"),
                           Tr("Partner certificates")),
      defaultStore_(DirMan().Locate(kDefaultStoreFile), Tr("!QX5 default store")),
      userStore_(LocateRenaming(kUserStoreFile, "$CERT$\\CACerificates.p7b"), Tr("User store")) {
    const OperationScope linked = SysWatch().LinkParallelOp(Operation());
    DirMan().MakeFolder(kCertFolder);
    // Without them, no partner could be served as before: they are kept as they are for the operator to restore.
    for (TCertFileStore* store : {static_cast<TCertFileStore*>(&ownCertificates_), &partnerCertificates_}) {
        try {
            store->LoadCertificates();
        } catch (const EPkiError& error) {
            throw EDamagedStateFile(store->FileName(), error.what());
        }
    }
    LoadIssuerStores();

    tslList_ = std::make_unique<TTSLStoreList>(*this, DirMan().Locate(kTSLListFile));
    tslFinished_ = tslList_->AddOnUpdateFinishedHandler([this] { TSLsLoaded(); });
    tslList_->Load();
    settingsChanged_ = Settings().SetGroupChanged(kSecurityGroup, [this](auto&&...) { UpdateValidator(); });
    passphraseChanged_ = Settings().SetItemChanged(kOwnPassphrase.path, [this](auto&&) { SaveOwnCertificates(); });
}

TCertDB::~TCertDB() {
    DestroyTSLList();
}

void TCertDB::LoadIssuerStores() {
    for (TCertFileStore* store : {&defaultStore_, &userStore_}) {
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

void TCertDB::Activate() {
    if (state_ != isNotInitialized)
        return;
    state_ = isRegLoaded;
    UpdateValidator();
    if (!Settings().Get(kUseTSL) || !tslList_ || tslList_->Stores().empty())
        return TSLsLoaded();
    tslList_->Update({.isInit = true});
    firstUpdateLimit_ = MainThread().PostDelayed(kLongestWaitForLists, [this] { TSLsLoaded(); });
}

bool TCertDB::GetInitialized() const {
    const std::lock_guard lock(sync_);
    return state_ == isInitialized;
}

void TCertDB::StopFirstUpdateLimit() {
    if (const auto timer = std::exchange(firstUpdateLimit_, std::nullopt))
        MainThread().StopTimer(*timer);
}

void TCertDB::TSLsLoaded() {
    StopFirstUpdateLimit();
    // Under one lock, so that whoever sees the new state finds the lists trusted.
    const SourceChoice choice = ChosenSources();
    std::unique_lock lock(sync_);
    const bool first = state_.exchange(isInitialized) != isInitialized;
    UpdateValidatorLocked(choice);
    lock.unlock();
    if (!first)
        return;
    nextTSLUpdate_ = SteadyNow() + kTSLUpdateInterval;
    tslUpdater_ = OdetteInterface().RegisterModule({.name = "TSLUpdater", .OnTimer = [this] { OdIntfTimerProc(); }});
    onFullyInitialized_.ForEach([](const auto&) { return true; }, [](const auto& handler) { handler(); });
}

void TCertDB::OdIntfTimerProc() {
    if (SteadyNow() <= nextTSLUpdate_)
        return;
    nextTSLUpdate_ = SteadyNow() + kTSLUpdateInterval;
    if (tslList_ && Settings().Get(kUseTSL))
        tslList_->Update({});
}

Subscription TCertDB::AddFullyInitializedHandler(std::function<void()> handler) {
    if (!GetInitialized())
        return onFullyInitialized_.Add(std::move(handler));
    handler();
    return {};
}

void TCertDB::DestroyTSLList() {
    if (!tslList_)
        return;
    StopFirstUpdateLimit();
    validator_.StopFetching();
    tslList_->Stop(); // without the lock, which the worker may need in order to end
    const SourceChoice choice = ChosenSources();
    const std::lock_guard lock(sync_);
    tslList_.reset();
    UpdateValidatorLocked(choice);
}

const TCertFileStore* TCertDB::StoreOf(TCertDBStore store) const {
    switch (store) {
    case csOwn: return &ownCertificates_;
    case csPartner: return &partnerCertificates_;
    case csUserCA: return &userStore_;
    case csDefaultCA: return &defaultStore_;
    default: return nullptr;
    }
}

TCertFileStore* TCertDB::ChangeableStore(TCertDBStore store) {
    return store == csDefaultCA ? nullptr : const_cast<TCertFileStore*>(StoreOf(store));
}

void TCertDB::AddCertificate(const Certificate& certificate, TCertDBStore store) {
    const SourceChoice choice = ChosenSources();
    const std::lock_guard lock(sync_);
    AddCertificateLocked(certificate, store);
    if (store == csUserCA)
        UpdateValidatorLocked(choice);
}

void TCertDB::AddCertificateLocked(const Certificate& certificate, TCertDBStore store) {
    if (TCertFileStore* target = ChangeableStore(store))
        target->Add(store == csOwn ? certificate : certificate.WithoutKey());
}

void TCertDB::DeleteCertificate(const Certificate& certificate, TCertDBStore store) {
    Remove(certificate.Sha1(), store);
}

void TCertDB::DeleteCertificate(const TCertReference& reference) {
    Remove(reference.digest, reference.store);
}

void TCertDB::Remove(BytesView sha1, TCertDBStore store) {
    const SourceChoice choice = ChosenSources();
    const std::lock_guard lock(sync_);
    if (TCertFileStore* target = ChangeableStore(store))
        target->Remove(sha1);
    if (store == csUserCA)
        UpdateValidatorLocked(choice);
}

bool TCertDB::IsCertificatePresent(const Certificate& certificate, TCertDBStore store) const {
    const std::lock_guard lock(sync_);
    if (store == csTSL)
        return tslList_ &&
               std::ranges::any_of(tslList_->Stores(), [&](const auto& list) { return list->Contains(certificate); });
    const TCertFileStore* source = StoreOf(store);
    return source && source->Find(certificate.Sha1()) == certificate;
}

bool TCertDB::IsCertificatePresent(const TCertReference& reference) const {
    return GetCert(reference).has_value();
}

std::optional<Certificate> TCertDB::GetCert(const TCertReference& reference, bool copyPrivateKey) const {
    const std::lock_guard lock(sync_);
    const TCertFileStore* source = StoreOf(reference.store);
    return source && reference.HasDigest() ? KeyAsAsked(source->Find(reference.digest), copyPrivateKey) : std::nullopt;
}

std::optional<Certificate> TCertDB::FindCertificateByHash(BytesView digest, TCertDBStore store,
                                                          bool copyPrivateKey) const {
    if (store != csOwn && store != csPartner)
        return std::nullopt;
    const std::lock_guard lock(sync_);
    return KeyAsAsked(StoreOf(store)->Find(digest), copyPrivateKey);
}

std::optional<Certificate> TCertDB::FindCertificateBySHA1(std::string_view text, TCertDBStore store,
                                                          bool copyPrivateKey) const {
    const std::optional<Bytes> digest = ParseSha1(text);
    return digest ? FindCertificateByHash(*digest, store, copyPrivateKey) : std::nullopt;
}

std::optional<Certificate> TCertDB::FindPartnerCertByIssuerAndName(const Certificate& certificate) const {
    // Common names alone are easily had from another trusted issuer: a renewal keeps the whole subject and comes from
    // the same issuer, named alike and signing with the same key.
    const Bytes issuerKey = certificate.AuthorityKeyId();
    if (certificate.Subject().CommonName().empty() || issuerKey.empty())
        return std::nullopt;
    const std::lock_guard lock(sync_);
    for (const Certificate& stored : partnerCertificates_.Certificates())
        if (stored.Subject() == certificate.Subject() && stored.Issuer() == certificate.Issuer() &&
            stored.AuthorityKeyId() == issuerKey)
            return stored;
    return std::nullopt;
}

std::optional<Certificate> TCertDB::LookupCertificate(const CertIdentifier& id, TCertDBStores stores,
                                                      const CertificateList& additional) const {
    const std::lock_guard lock(sync_);
    for (const TCertDBStore store : {csOwn, csPartner, csNone}) {
        if (store != csNone && !stores.Contains(store))
            continue;
        for (const Certificate& certificate : store == csNone ? additional : StoreOf(store)->Certificates())
            if (CertCorrespondsToIssuer(certificate, id))
                return certificate.WithoutKey();
    }
    return std::nullopt;
}

TCertRefList TCertDB::GetCertRefsFromStore(TCertDBStore store) const {
    const std::lock_guard lock(sync_);
    TCertRefList references;
    if (const TCertFileStore* source = StoreOf(store))
        for (const Certificate& certificate : source->Certificates())
            references.push_back(TCertReference::CreateFromCert(certificate, store));
    return references;
}

CertificateList TCertDB::CopyAllOwnCerts() const {
    const std::lock_guard lock(sync_);
    return ownCertificates_.Certificates();
}

void TCertDB::SaveOwnCertificates() {
    const std::lock_guard lock(sync_);
    ownCertificates_.Save();
}

std::vector<std::string> TCertDB::ListIsserCommonNames() const {
    const std::lock_guard lock(sync_);
    return {issuerNames_.begin(), issuerNames_.end()};
}

} // namespace qx5
