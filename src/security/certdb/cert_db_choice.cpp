// Which certificate the database chooses for a purpose. All of it works on copies of the items, so that nothing is
// locked while a certificate is validated.

#include "foundation/text.h"
#include "platform/encoding.h"
#include "security/certdb/cert_db.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TCertUsage;

/// The references of an item that may be missing.
const TCertRefList& RefsOf(const std::optional<TCertItem>& item) {
    // Static, so that a reference to it can be returned. Otherwise the result points into `item`,
    // which must outlive its use; a temporary item lasts only to the end of the full expression.
    static const TCertRefList none;
    return item ? item->refs : none;
}

// Keeps out references to requests and partners' expectations, which can carry purposes too but
// name no certificate to use.
bool IsCertificateFor(const TCertReference& reference, TCertUsage usage) {
    return reference.type == TCertRefType::ctCertificate && reference.HasUsage(usage);
}

/// Of the references in use at `moment` that `accept` lets pass, the newest; of equal ones, the last.
std::optional<TCertReference> Newest(const TCertRefList& references, TCertUsage usage, DateTime moment,
                                     const std::function<bool(const TCertReference&)>& accept) {
    std::optional<TCertReference> chosen;
    for (const TCertReference& candidate : references) {
        // Both dates must be no earlier than those of the reference chosen so far. If that one is
        // valid from 1 March and used from 10 March, a candidate valid from 5 March but used from
        // 7 March does not displace it. In such mixed cases the one that comes first in the list
        // stays.
        const bool notOlder =
            !chosen || (candidate.validFrom >= chosen->validFrom && candidate.GetUseFrom() >= chosen->GetUseFrom());
        // `accept` comes last because it may validate and wait for a server; it is asked only
        // about a candidate that would otherwise win. A rejected candidate leaves the earlier
        // choice standing.
        if (IsCertificateFor(candidate, usage) && candidate.GetUseFrom() <= moment && notOlder && accept(candidate))
            chosen = candidate;
    }
    return chosen;
}

std::string HashOf(const std::optional<TCertReference>& reference) {
    return reference ? ToLowerHex(reference->digest) : std::string();
}

std::string AllHashes(const std::optional<TCertItem>& item, TCertUsage usage, DateTime moment) {
    // The set both sorts the fingerprints and drops duplicates, as when two references name the
    // same certificate.
    std::set<std::string> hashes;
    // Looks at the validity period alone: the date from which a reference is to be used does not
    // count, nor is the certificate validated here.
    for (const TCertReference& reference : RefsOf(item))
        if (IsCertificateFor(reference, usage) && (moment.IsZero() || reference.IsWithinValidity(moment)))
            hashes.insert(HashOf(reference));
    return JoinStrings(hashes, ",");
}

bool Answers(const Certificate& certificate, const PartnerCertQuery& query) {
    using enum TCertRefKeyUsage;
    // Only the usages in this mask must agree, and they must agree exactly. A certificate with key
    // encipherment, digital signature and client authentication answers a query for the first two;
    // once extended usages are tested it no longer does, because the query lacks client
    // authentication.
    TCertRefKeyUsageSet compared{ckuKeyEncipherment, ckuDigitalSignature};
    if (query.testExtendedKeyUsages)
        compared |= {ckuClientAuthentication, ckuServerAuthentication};
    return certificate.Issuer().Contains(query.issuer) && certificate.HasSerialNumber(query.serialNumber) &&
           certificate.AuthorityKeyId() == query.authorityKeyId &&
           (KeyUsagesOf(certificate) & compared) == (query.keyUsages & compared) &&
           (!query.subject || certificate.Subject().Contains(*query.subject));
}

} // namespace

std::optional<TCertItem> TCertDB::GetPartnerCertItem(std::string_view name, std::string_view keyCode,
                                                     bool onlyValidRefs) const {
    std::unique_lock lock(sync_);
    std::optional<TCertItem> item = PartnerCertItemLocked(name, keyCode);
    // Released before the filter below, since IsInvalid() validates and may wait for a server.
    lock.unlock();
    // Validity is judged as of now. An item whose references all fail is still returned, with an
    // empty list, so a caller must not take its presence for a usable certificate.
    if (item && onlyValidRefs)
        std::erase_if(item->refs, [this](const TCertReference& reference) { return IsInvalid(reference); });
    return item;
}

std::optional<TCertItem> TCertDB::PartnerCertItemLocked(std::string_view name, std::string_view keyCode) const {
    // Uses find() so that asking about an unknown partner yields nothing and adds no entry.
    const auto partner = Contents().partnerItems.find(keyCode);
    const TCertItem* stored = partner == Contents().partnerItems.end() ? nullptr : partner->second.GetCertItem(name);
    return stored ? std::optional(*stored) : std::nullopt;
}

std::optional<TCertItem> TCertDB::OwnItemFor(TCertUsage usage, std::string_view itemName, int mandantIdx) const {
    // The TLS certificate is kept once, under client 0 in an item of its own, so `mandantIdx` has
    // no effect for this purpose. Other purposes and item names are looked up as given.
    if (usage == cuOFTP2_TLS && SameText(itemName, cert_item::kOftp2))
        return GetOwnCertItem(cert_item::kOftp2Tls, 0);
    return GetOwnCertItem(itemName, mandantIdx);
}

CertificateList TCertDB::CertsOf(const std::optional<TCertItem>& item, TCertUsage usage, bool copyPrivateKey) const {
    CertificateList certificates;
    for (const TCertReference& reference : RefsOf(item))
        if (IsCertificateFor(reference, usage))
            if (const std::optional<Certificate> certificate = GetCert(reference, copyPrivateKey))
                certificates.push_back(*certificate);
    return certificates;
}

CertificateList TCertDB::CopyAllOwnCerts(std::string_view itemName, TCertUsage usage) const {
    // Takes the item name literally, without the detour to the TLS item that OwnItemFor() makes.
    return CertsOf(GetOwnCertItem(itemName, 0), usage, true);
}

CertificateList TCertDB::CopyAllPartnerCerts(std::string_view keyCode, TCertUsage usage,
                                             std::string_view itemName) const {
    return CertsOf(GetPartnerCertItem(itemName, keyCode, true), usage, false);
}

std::optional<TCertReference> TCertDB::FindValidCert(const TCertRefList& references, TCertUsage usage,
                                                     DateTime moment) const {
    // Validates for `moment` rather than for now, so a choice can be made for a future or a past
    // date.
    return Newest(references, usage, moment,
                  [&](const TCertReference& reference) { return !IsInvalid(reference, moment); });
}

std::optional<TCertReference> TCertDB::FindCert(const TCertRefList& references, TCertUsage usage,
                                                DateTime moment) const {
    const std::optional<TCertReference> valid = FindValidCert(references, usage, moment);
    // The fallback waives only validation. Purpose and date of use still apply, so the result is
    // empty when no reference is in use yet.
    return valid ? valid : Newest(references, usage, moment, [](const TCertReference&) { return true; });
}

std::optional<Certificate> TCertDB::GetCertFromCertItem(const std::optional<TCertItem>& item, TCertUsage usage,
                                                        bool copyPrivateKey, DateTime moment) const {
    const std::optional<TCertReference> reference = FindValidCert(RefsOf(item), usage, moment);
    // Empty in two cases: no reference qualifies, or the chosen one has no certificate in its
    // store.
    return reference ? GetCert(*reference, copyPrivateKey) : std::nullopt;
}

std::optional<Certificate> TCertDB::GetOwnCert(int mandantIdx, TCertUsage usage, std::string_view itemName,
                                               DateTime moment) const {
    return GetCertFromCertItem(OwnItemFor(usage, itemName, mandantIdx), usage, true, moment);
}

std::optional<Certificate> TCertDB::GetPartnerCert(std::string_view keyCode, TCertUsage usage,
                                                   std::string_view itemName, DateTime moment) const {
    // A partner certificate has to pass twice, as of now when the item is filtered and at `moment`
    // when one is chosen. One that was valid at a past `moment` but is invalid today is not
    // returned.
    return GetCertFromCertItem(GetPartnerCertItem(itemName, keyCode, true), usage, false, moment);
}

bool TCertDB::HasOwnCert(std::string_view itemName, int mandantIdx, TCertUsage usage) const {
    // Validates instead of merely looking for a reference, so it may wait for a server.
    return FindValidCert(RefsOf(GetOwnCertItem(itemName, mandantIdx)), usage, Now()).has_value();
}

std::string TCertDB::GetOwnCertSHA1Hash(int mandantIdx, bool mustBeValid, DateTime moment, TCertUsage usage) const {
    const std::optional<TCertItem> item = OwnItemFor(usage, cert_item::kOftp2, mandantIdx);
    // Without `mustBeValid`, a valid certificate is still preferred, and an invalid one is named
    // only when there is no valid one.
    return HashOf(mustBeValid ? FindValidCert(RefsOf(item), usage, moment) : FindCert(RefsOf(item), usage, moment));
}

std::string TCertDB::GetPartnerCertSHA1Hash(std::string_view keyCode, TCertUsage usage, DateTime moment) const {
    return HashOf(FindValidCert(RefsOf(GetPartnerCertItem(cert_item::kOftp2, keyCode, true)), usage, moment));
}

std::string TCertDB::GetAllOwnCertsSHA1Hashes(int mandantIdx, TCertUsage usage, DateTime moment) const {
    return AllHashes(OwnItemFor(usage, cert_item::kOftp2, mandantIdx), usage, moment);
}

std::string TCertDB::GetAllPartnerCertSHA1Hashes(std::string_view keyCode, TCertUsage usage, DateTime moment) const {
    // The partner's references are already reduced to those valid now, so even a zero `moment`
    // does not bring back invalid ones. The own list above has no such filter.
    return AllHashes(GetPartnerCertItem(cert_item::kOftp2, keyCode, true), usage, moment);
}

TCertRefList TCertDB::GetAllOwnActiveOFTP2Certs(TCertUsageSet usages, int mandantIdx, DateTime moment) const {
    // Without this, the zero moment would be held against the validity periods below as if it were
    // a date.
    if (moment.IsZero())
        moment = Now();
    const std::optional<TCertItem> item = GetOwnCertItem(cert_item::kOftp2, mandantIdx);
    TCertRefList active;
    // The order here decides the order of the result. TLS is not among these purposes, so asking
    // for it adds nothing.
    for (const TCertUsage usage :
         {cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning, cuOFTP2_Authentication}) {
        for (const TCertReference& reference : RefsOf(item)) {
            // References being replaced are left out, and so are those outside their validity
            // period; the certificate itself is not validated here.
            if (!usages.Contains(usage) || !reference.HasUsage(usage) || reference.replaceInProgress ||
                !reference.IsWithinValidity(moment))
                continue;
            const auto equal =
                std::ranges::find_if(active, [&](const auto& other) { return other.EqualCLID(reference); });
            // A reference is taken over with all its purposes, including ones not asked for. If
            // one reference serves encryption and another with an equal CLID serves signing, the
            // first is added in the encryption pass and gains signing in the next, leaving one
            // entry. A reference that serves both finds itself again and stays as it is.
            if (equal == active.end())
                active.push_back(reference);
            else
                equal->usages.Insert(usage);
        }
    }
    return active;
}

std::vector<DateTime> TCertDB::GetOwnCertsFutureUsageDates(int mandantIdx) const {
    // The TLS references come from client 0 whichever client is asked about, and they lead the
    // list; the dates returned are not sorted.
    TCertRefList references = RefsOf(GetOwnCertItem(cert_item::kOftp2Tls, 0));
    std::ranges::copy_if(RefsOf(GetOwnCertItem(cert_item::kOftp2, mandantIdx)), std::back_inserter(references),
                         [](const TCertReference& reference) { return !reference.usages.Empty(); });
    std::vector<DateTime> dates;
    for (const TCertReference& reference : references) {
        const DateTime date = reference.GetUseFrom();
        // Validated for the day it comes into use, since a certificate may not be valid before
        // then. The cheap tests come first, so a date already listed costs no further validation.
        // If the first reference for a date is invalid, a second one with the same date still gets
        // its chance.
        if (date > Now() && std::ranges::count(dates, date) == 0 && !IsInvalid(reference, date))
            dates.push_back(date);
    }
    return dates;
}

std::optional<PartnerDefault> TCertDB::GetPartnerDefault(std::string_view keyCode,
                                                         const Certificate& certificate) const {
    // The items are visited in place, not copied, so the lock is held throughout; nothing here
    // validates a certificate.
    const std::lock_guard lock(sync_);
    for (const auto& [partner, items] : Contents().partnerItems) {
        const TCertItem* item = items.GetCertItem(cert_item::kOftp2);
        // An empty key code lets every partner through, and the first matching expectation ends
        // the search, even if another partner expects the same certificate.
        if (!item || (!keyCode.empty() && keyCode != partner))
            continue;
        for (const TCertReference& reference : item->refs)
            if (reference.type == TCertRefType::ctDefault && reference.MatchesCertificate(certificate))
                return PartnerDefault{partner, reference};
    }
    return std::nullopt;
}

std::optional<Certificate> TCertDB::FindPartnerCert(std::string_view keyCode, const PartnerCertQuery& query) const {
    // Only certificates valid now are candidates, for whatever purpose, and the first that answers
    // the query is taken.
    for (const Certificate& certificate : CopyAllPartnerCerts(keyCode, cuAny, cert_item::kOftp2))
        if (Answers(certificate, query))
            return certificate;
    return std::nullopt;
}

} // namespace qx5
