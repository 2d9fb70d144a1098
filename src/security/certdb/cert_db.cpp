// The certificate database's stores.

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

// Passes "not found" through and strips the private key unless the caller asked for it.
std::optional<Certificate> KeyAsAsked(const std::optional<Certificate>& certificate, bool copyPrivateKey) {
    return certificate && !copyPrivateKey ? certificate->WithoutKey() : certificate;
}

} // namespace

TCertDB::TCertDB()
    : operation_(SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "SECURITY")),
      ownCertificates_(LocateRenaming(kOwnCertificatesFile, "$CERT$\\OwnCerificates.pem"), Tr("Own certificates")),
      partnerCertificates_(LocateRenaming(kPartnerCertificatesFile, "$CERT$\\PartnerCerificates.p7b"),
                           Tr("Partner certificates")) {
    const OperationScope linked = SysWatch().LinkParallelOp(operation_.Get());
    // Comes before loading, as both stores are given paths for certificate files.
    DirMan().MakeFolder(kCertFolder);
    // Without them, no partner could be served as before: they are kept as they are for the operator to restore.
    for (TCertFileStore* store : {static_cast<TCertFileStore*>(&ownCertificates_), &partnerCertificates_}) {
        try {
            // An `EPkiError` from either store ends the construction, and the new exception names
            // the file concerned.
            store->LoadCertificates();
        } catch (const EPkiError& error) {
            throw EDamagedStateFile(store->FileName(), error.what());
        }
    }
    // Built only after both stores have loaded. It is handed the partner store and the same
    // `sync_`, and `StoreOf` reaches the CA stores through it, so those cannot be asked for
    // earlier.
    trust_ = std::make_unique<CertTrust>(sync_, validator_, partnerCertificates_, operation_.Get());
    // Registered last, so a constructor that throws while loading has left no handler holding
    // `this`. A changed passphrase makes the own certificates be saved again.
    passphraseChanged_ = Settings().SetItemChanged(kOwnPassphrase.path, [this](auto&&) { SaveOwnCertificates(); });
}

TCertDB::~TCertDB() = default;

// The caller must hold `sync_`, also while it uses the result. Values without a file store, such
// as `csTSL` and `csNone`, give null, which callers have to expect.
const TCertFileStore* TCertDB::StoreOf(TCertDBStore store) const {
    switch (store) {
    case csOwn: return &ownCertificates_;
    case csPartner: return &partnerCertificates_;
    case csUserCA: return &trust_->UserStoreLocked();
    case csDefaultCA: return &trust_->DefaultStoreLocked();
    default: return nullptr;
    }
}

TCertFileStore* TCertDB::ChangeableStore(TCertDBStore store) {
    // The default CAs cannot be changed through this class: adding to them or removing from them
    // quietly does nothing.
    return store == csDefaultCA ? nullptr : const_cast<TCertFileStore*>(StoreOf(store));
}

void TCertDB::AddCertificate(const Certificate& certificate, TCertDBStore store) {
    // Fetched before the lock, so that nothing it reads is read under `sync_`. The passphrase
    // handler set up in the constructor takes `sync_` itself, so keep this order.
    const CertTrust::SourceChoice choice = CertTrust::ChosenSources();
    const std::lock_guard lock(sync_);
    AddCertificateLocked(certificate, store);
    // The validator is updated under the same lock as the user CA store, so no other holder of
    // `sync_` sees one changed without the other.
    if (store == csUserCA)
        trust_->UpdateValidatorLocked(choice);
}

// Expects `sync_` to be held and leaves the validator alone; whoever adds to `csUserCA` must
// update it afterwards. Private keys are kept in the own store only.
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

// Both deletions end here. An unchangeable store is skipped without an error.
void TCertDB::Remove(BytesView sha1, TCertDBStore store) {
    const CertTrust::SourceChoice choice = CertTrust::ChosenSources();
    const std::lock_guard lock(sync_);
    if (TCertFileStore* target = ChangeableStore(store))
        target->Remove(sha1);
    if (store == csUserCA)
        trust_->UpdateValidatorLocked(choice);
}

bool TCertDB::IsCertificatePresent(const Certificate& certificate, TCertDBStore store) const {
    const std::lock_guard lock(sync_);
    // The trust lists have no file store, so `StoreOf` could not answer for them.
    if (store == csTSL)
        return trust_->ListsHoldLocked(certificate);
    const TCertFileStore* source = StoreOf(store);
    // The digest only finds the candidate; the certificates must then be equal. A missing one
    // compares unequal.
    return source && source->Find(certificate.Sha1()) == certificate;
}

bool TCertDB::IsCertificatePresent(const TCertReference& reference) const {
    // Unlike the check by certificate, this one has no branch for trust lists, so a reference into
    // `csTSL` is reported as absent.
    return GetCert(reference).has_value();
}

std::optional<Certificate> TCertDB::GetCert(const TCertReference& reference, bool copyPrivateKey) const {
    const std::lock_guard lock(sync_);
    const TCertFileStore* source = StoreOf(reference.store);
    // The result is a value of its own, so it can be used after the lock is gone. A reference
    // without a digest finds nothing.
    return source && reference.HasDigest() ? KeyAsAsked(source->Find(reference.digest), copyPrivateKey) : std::nullopt;
}

std::optional<Certificate> TCertDB::FindCertificateByHash(BytesView digest, TCertDBStore store,
                                                          bool copyPrivateKey) const {
    // CA stores are turned away, which leaves two stores for which `StoreOf` never gives null; the
    // call below relies on that.
    if (store != csOwn && store != csPartner)
        return std::nullopt;
    const std::lock_guard lock(sync_);
    return KeyAsAsked(StoreOf(store)->Find(digest), copyPrivateKey);
}

std::optional<Certificate> TCertDB::FindCertificateBySHA1(std::string_view text, TCertDBStore store,
                                                          bool copyPrivateKey) const {
    const std::optional<Bytes> digest = ParseSha1(text);
    // A text that does not parse as a SHA-1 counts as not found.
    return digest ? FindCertificateByHash(*digest, store, copyPrivateKey) : std::nullopt;
}

std::optional<Certificate> TCertDB::FindPartnerCertByIssuerAndName(const Certificate& certificate) const {
    // Common names alone are easily had from another trusted issuer: a renewal keeps the whole subject and comes from
    // the same issuer, named alike and signing with the same key.
    const Bytes issuerKey = certificate.AuthorityKeyId();
    // Without this check, two certificates that both lack an authority key identifier would agree
    // on it.
    if (certificate.Subject().CommonName().empty() || issuerKey.empty())
        return std::nullopt;
    const std::lock_guard lock(sync_);
    // The first match in store order wins. It may be the given certificate itself, if that is
    // stored.
    for (const Certificate& stored : partnerCertificates_.Certificates())
        if (stored.Subject() == certificate.Subject() && stored.Issuer() == certificate.Issuer() &&
            stored.AuthorityKeyId() == issuerKey)
            return stored;
    return std::nullopt;
}

std::optional<Certificate> TCertDB::LookupCertificate(const CertIdentifier& id, TCertDBStores stores,
                                                      const CertificateList& additional) const {
    const std::lock_guard lock(sync_);
    // Here `csNone` stands for the `additional` list, which is searched last and whatever `stores`
    // contains. CA stores in `stores` are ignored.
    for (const TCertDBStore store : {csOwn, csPartner, csNone}) {
        if (store != csNone && !stores.Contains(store))
            continue;
        // The first match ends the search, so an own certificate wins over a partner's with the
        // same identifier. It is returned without its key in either case.
        for (const Certificate& certificate : store == csNone ? additional : StoreOf(store)->Certificates())
            if (CertCorrespondsToIssuer(certificate, id))
                return certificate.WithoutKey();
    }
    return std::nullopt;
}

TCertRefList TCertDB::GetCertRefsFromStore(TCertDBStore store) const {
    const std::lock_guard lock(sync_);
    TCertRefList references;
    // A store without a file, such as `csTSL`, gives an empty list.
    if (const TCertFileStore* source = StoreOf(store))
        for (const Certificate& certificate : source->Certificates())
            references.push_back(TCertReference::CreateFromCert(certificate, store));
    return references;
}

CertificateList TCertDB::CopyAllOwnCerts() const {
    const std::lock_guard lock(sync_);
    // Private keys are not stripped here, unlike in the lookups.
    return ownCertificates_.Certificates();
}

void TCertDB::SaveOwnCertificates() {
    // Taken here because the settings' handler calls this method without holding the lock.
    const std::lock_guard lock(sync_);
    ownCertificates_.Save();
}

bool TCertDB::IsInvalid(const TCertReference& reference, DateTime moment) const {
    // References of other types are never reported as invalid.
    if (reference.type != TCertRefType::ctCertificate)
        return false;
    const std::optional<Certificate> certificate = GetCert(reference);
    // A certificate that is no longer stored counts as invalid, and a zero `moment` means now.
    // `GetCert` has already let go of its lock, so the validation works on a copy.
    return !certificate || !trust_->Validate(*certificate, moment.IsZero() ? SystemNow() : moment.ToSystem()).IsValid();
}

} // namespace qx5
