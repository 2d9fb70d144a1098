// How the references of the database change. A certificate goes into its store before anything refers to it, so that
// a failed write leaves no reference without a certificate.

#include "platform/text_match.h"
#include "security/certdb/cert_db.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TCertRefType;
using enum TCertUsage;

// An absent item becomes an empty one, so a partner's first certificate takes the same path as
// later ones.
TCertItem OrEmpty(std::optional<TCertItem> item) {
    return item ? std::move(*item) : TCertItem();
}

/// The purposes of the references that `matches` picks; none when it picks none.
std::optional<TCertUsageSet> UsagesOf(const TCertRefList& references, const auto& matches) {
    // Staying without a value until the first match keeps "nothing matched" apart from "matched,
    // but without purposes". The callers refuse a replacement in the first case and go on in the
    // second.
    std::optional<TCertUsageSet> usages;
    for (const TCertReference& reference : references)
        if (matches(reference))
            usages = usages.value_or(TCertUsageSet()) | reference.usages;
    return usages;
}

// The lambda refers to the certificate and doesn't copy it, so it must not outlive it. In
// AddPartnerCert the argument is a temporary, which lives just long enough because the predicate
// is used up within the same expression.
auto Matching(const Certificate& certificate) {
    return [&certificate](const TCertReference& reference) { return reference.MatchesCertificate(certificate); };
}

bool IsMarkedAsRevoked(const TCertReference& reference) {
    return reference.type == ctCertificate && reference.replaceInProgress;
}

} // namespace

// Adds to `usages` the purposes of a matching ctDefault reference, or else, if the certificate
// isn't referenced yet, those of the references that match `existing` (or `newCert` when none is
// given). False has two outcomes: if `existing` was given and matches nothing, nothing is changed;
// if it was not given and there was nothing to inherit, the certificate is stored all the same,
// with `usages` alone.
bool TCertDB::AddPartnerCert(std::string_view keyCode, TCertUsageSet usages, DateTime useFrom,
                             const std::optional<Certificate>& existing, const Certificate& newCert) {
    const std::lock_guard lock(sync_);
    TCertItem item = OrEmpty(PartnerCertItemLocked(cert_item::kOftp2, keyCode));
    TCertReference added = TCertReference::CreateFromCert(newCert, csPartner, usages);
    added.SetUseFrom(useFrom);

    bool merged = true;
    const auto expected = std::ranges::find_if(item.refs, [&](const TCertReference& reference) {
        return reference.type == ctDefault && reference.MatchesCertificate(newCert);
    });
    if (expected != item.refs.end()) {
        // The purposes have to be taken over before the erase, which invalidates the iterator.
        added.usages |= expected->usages;
        item.refs.erase(expected);
    } else if (!item.FindCert(newCert)) {
        const std::optional<TCertUsageSet> inherited = UsagesOf(item.refs, Matching(existing.value_or(newCert)));
        if (existing && !inherited)
            return false;
        added.usages |= inherited.value_or(TCertUsageSet());
        merged = inherited.has_value();
    }
    // `item` is a copy, so the database sees none of this until SetPartnerCertItemLocked; if
    // storing the certificate throws, the references are as before.
    item.Merge(added);
    AddCertificateLocked(newCert, csPartner);
    SetPartnerCertItemLocked(cert_item::kOftp2, keyCode, std::move(item));
    return merged;
}

bool TCertDB::ReplacePartnerCert(std::string_view keyCode, const Certificate& newCert, const Certificate& oldCert) {
    // A successor that the partner has announced bears the same names, but is not what is being replaced.
    const auto isReplaced = [&, now = Now()](const TCertReference& reference) {
        // Say today is 10 June: a matching reference valid since January is replaced, while one
        // valid from 1 July stays, unless its digest shows that it is the old certificate itself.
        return reference.MatchesCertificate(oldCert) &&
               (reference.validFrom <= now || reference.digest == oldCert.Sha1());
    };
    const std::lock_guard lock(sync_);
    TCertItem item = OrEmpty(PartnerCertItemLocked(cert_item::kOftp2, keyCode));
    // The purposes are collected before the matching references are erased, as they exist only in
    // those references. All of them together pass to the one new reference.
    const std::optional<TCertUsageSet> usages = UsagesOf(item.refs, isReplaced);
    if (!usages)
        return false;
    std::erase_if(item.refs, isReplaced);
    item.Merge(TCertReference::CreateFromCert(newCert, csPartner, *usages));
    AddCertificateLocked(newCert, csPartner);
    SetPartnerCertItemLocked(cert_item::kOftp2, keyCode, std::move(item));
    return true;
}

bool TCertDB::ReplacePartnerTLSCert(const Certificate& oldCert, const Certificate& newCert) {
    const std::lock_guard lock(sync_);
    // This is a copy, on which the references are changed first. It replaces the real items only
    // after the new certificate is in its store, so a throw there leaves the old references in
    // force.
    auto partners = Contents().partnerItems;
    bool replaced = false;
    for (auto& [keyCode, items] : partners) {
        // Within each partner's items, this finds the first reference with the digest of the old
        // certificate; it is refreshed in place if it serves TLS.
        TCertReference* reference = items.FindCertRef(oldCert);
        if (reference && reference->HasUsage(cuOFTP2_TLS)) {
            reference->RefreshFromCert(newCert);
            replaced = true;
        }
    }
    if (replaced) {
        AddCertificateLocked(newCert, csPartner);
        Modify().partnerItems = std::move(partners);
        SaveLocked();
    }
    return replaced;
}

// Limited to one partner, but goes through all references in all its items and refreshes each TLS
// reference with the old digest. An unknown key code gives false, and without a hit nothing is
// written.
bool TCertDB::ReplacePartnerTLSCert(std::string_view keyCode, const Certificate& oldCert, const Certificate& newCert) {
    const std::lock_guard lock(sync_);
    auto partners = Contents().partnerItems;
    const auto items = partners.find(std::string(keyCode));
    if (items == partners.end())
        return false;
    bool replaced = false;
    for (TCertItem& item : items->second) {
        for (TCertReference& reference : item.refs) {
            if (reference.HasUsage(cuOFTP2_TLS) && reference.digest == oldCert.Sha1()) {
                reference.RefreshFromCert(newCert);
                replaced = true;
            }
        }
    }
    if (replaced) {
        AddCertificateLocked(newCert, csPartner);
        Modify().partnerItems = std::move(partners);
        SaveLocked();
    }
    return replaced;
}

// Names without an item and references whose certificate isn't found are passed over, so the
// result may be empty. A certificate that is referenced under two of the names appears twice.
CertificateList TCertDB::PartnerTLSCertificates(std::string_view keyCode,
                                                std::span<const std::string_view> items) const {
    CertificateList certificates;
    for (const std::string_view name : items) {
        const std::optional<TCertItem> item = GetPartnerCertItem(name, keyCode, false);
        for (const TCertReference& reference : item ? item->refs : TCertRefList()) {
            if (!reference.HasUsage(cuOFTP2_TLS))
                continue;
            if (std::optional<Certificate> certificate = GetCert(reference))
                certificates.push_back(certificate->WithoutKey());
        }
    }
    return certificates;
}

void TCertDB::SetOwnCert(const Certificate& certificate, int mandantIdx, TCertUsageSet usages) {
    const std::lock_guard lock(sync_);
    AddCertificateLocked(certificate, csOwn);
    const TCertReference reference = TCertReference::CreateFromCert(certificate, csOwn, usages);
    // A TLS certificate goes into the item with client index 0, whatever `mandantIdx` is, and its
    // reference ends up with that one purpose even if `usages` has more. Otherwise the purposes
    // are added to those already in the item of `mandantIdx`.
    if (usages.Contains(cuOFTP2_TLS))
        Modify().ownItems.Force(cert_item::kOftp2Tls).Merge(reference).usages = {cuOFTP2_TLS};
    else
        Modify().ownItems.Force(cert_item::kOftp2, mandantIdx).Merge(reference);
    SaveLocked();
}

// First step of a revocation: marks the references that agree with `oldRef` under EqualCLID, or
// with `newRef` if there is no old one. The digest test keeps the new certificate itself from
// being marked. The marked references stay until RemoveReferencesMarkedAsRevoked.
void TCertDB::PrepareCertificateRevoke(const TCertReference& newRef, const std::optional<TCertReference>& oldRef,
                                       int mandantIdx) {
    const std::lock_guard lock(sync_);
    std::optional<TCertItem> item = OwnCertItemLocked(cert_item::kOftp2, mandantIdx);
    if (!item)
        return;
    for (TCertReference& reference : item->refs)
        if (reference.type == ctCertificate && reference.EqualCLID(oldRef.value_or(newRef)) &&
            reference.digest != newRef.digest)
            reference.replaceInProgress = true;
    SetOwnCertItemLocked(cert_item::kOftp2, mandantIdx, std::move(*item));
}

// Second step of a revocation: drops the marked references from the own items of this name for all
// client indexes. Items of other names keep theirs, and the database is saved even if nothing was
// marked.
void TCertDB::RemoveReferencesMarkedAsRevoked() {
    const std::lock_guard lock(sync_);
    for (TCertItem& item : Modify().ownItems)
        if (SameText(item.name, cert_item::kOftp2))
            std::erase_if(item.refs, IsMarkedAsRevoked);
    SaveLocked();
}

} // namespace qx5
