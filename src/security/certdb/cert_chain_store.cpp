/*
 * Collects certificates in two lists: `storage_` holds what was added along with the issuers
 * found, and `heads_` those that start a chain. Both `AddChain` methods end in `Store`; the one by
 * hash first looks the certificate up and judges it. Chains are then walked from issuer to issuer
 * within `storage_` alone.
 */
#include "security/certdb/cert_chain_store.h"

#include "platform/encoding.h"
#include "security/certdb/cert_db.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum AddChainResult;

// Keeps equal certificates once. A later copy replaces the stored one only if it brings a private
// key, so adding a copy without a key never drops a key.
void AddOnce(CertificateList& list, const Certificate& certificate) {
    const auto known = std::ranges::find(list, certificate);
    if (known == list.end())
        list.push_back(certificate);
    else if (certificate.Key())
        *known = certificate;
}

AddChainResult Judge(const Certificate& certificate) {
    const TCertificateValidity validity = CertDB().Trust().Validate(certificate);
    // Expiry takes precedence when there are several reasons.
    return validity.IsValid() ? Added : validity.reasons.Contains(TValidityReason::vrExpired) ? Expired : Invalid;
}

} // namespace

AddChainResult TCertChainStore::AddChain(const Certificate& certificate, const AddChainOptions& options) {
    // Without `options.chain` the certificate goes into storage but does not become a head.
    return Store(certificate, options, options.chain) ? Added : IssuersMissing;
}

AddChainResult TCertChainStore::AddChain(std::string_view hash, const AddChainOptions& options) {
    const Bytes digest = FromHex(hash).value_or("");
    // Looks at the heads only, so a certificate stored merely as an issuer can still be added as a
    // head.
    if (FindByFingerprint(heads_, digest))
        return AlreadyAdded;
    const TCertDBStore store = options.copyPrivateKey ? TCertDBStore::csOwn : TCertDBStore::csPartner;
    const std::optional<Certificate> certificate =
        CertDB().FindCertificateByHash(digest, store, options.copyPrivateKey);
    if (!certificate)
        return NotFound;
    if (options.copyPrivateKey && !certificate->Key())
        return NoPrivateKey;
    const AddChainResult result = Judge(*certificate);
    if (result != Added && !options.ignoreValidity)
        return result;
    // With `ignoreValidity` the result can be `Expired` or `Invalid` although the certificate was
    // stored. Missing issuers override either.
    return Store(*certificate, options, true) ? result : IssuersMissing;
}

bool TCertChainStore::Store(const Certificate& certificate, const AddChainOptions& options, bool asHead) {
    const Certificate copy = options.copyPrivateKey ? certificate : certificate.WithoutKey();
    AddOnce(storage_, copy);
    if (asHead)
        AddOnce(heads_, copy);
    // On failure the certificate and the issuers found so far stay stored.
    return !options.chain || CertDB().ExportChainToStore(copy, storage_, false);
}

void TCertChainStore::Clear() {
    storage_.clear();
    heads_.clear();
}

std::optional<Certificate> TCertChainStore::GetFirstOfChain(std::string_view hash) const {
    return FindByFingerprint(storage_, FromHex(hash).value_or(""));
}

std::optional<Certificate> TCertChainStore::GetNextOfChain(const Certificate& certificate) const {
    if (certificate.IsSelfSigned())
        return std::nullopt;
    const auto issuer =
        std::ranges::find_if(storage_, [&](const Certificate& other) { return certificate.IsIssuedBy(other); });
    return issuer == storage_.end() ? std::nullopt : std::optional(*issuer);
}

CertificateList TCertChainStore::GetChain(const Certificate& head) const {
    CertificateList chain;
    // The count stops circles of issuers: if A and B issued each other, the chain from A is A, B.
    for (std::optional<Certificate> link = head; link && std::ranges::count(chain, *link) == 0;
         link = GetNextOfChain(*link))
        chain.push_back(*link);
    return chain;
}

} // namespace qx5
