/*
 * Decides whether the certificate chain of a TLS peer is accepted, and later stores a certificate
 * that was new. `Check` validates the first certificate and, when it is not stored yet, lets
 * `Place` look for a candidate entry for it. `BelongsTo` ties the result to a partner, by the
 * candidate if one is held and otherwise by the stored certificates. `Learn` writes the candidate,
 * so it has to follow a `Check` that passed and the login of the partner.
 */
#include "oftp/line/tls_certificate_check.h"

#include "foundation/text.h"
#include "partners/oftp_partner_read.h"
#include "platform/format.h"
#include "security/certdb/cert_usage.h"
#include "security/validation/cert_texts.h"

namespace qx5 {
namespace {

using enum TValidityReason;
using enum TValidityDetail;

// The order is a priority, as `TlsCertErrorOf` takes the first entry whose reason is present. A
// certificate both revoked and expired gives kRevoked (0x81002), because vrRevoked stands before
// vrExpired.
constexpr std::pair<TValidityReason, int> kReasonErrors[] = {
    {vrBadData, tls_cert_error::kBadData},
    {vrRevoked, tls_cert_error::kRevoked},
    {vrNotYetValid, tls_cert_error::kNotYetValid},
    {vrExpired, tls_cert_error::kExpired},
    {vrInvalidSignature, tls_cert_error::kInvalidSignature},
    {vrUnknownCA, tls_cert_error::kUnknownIssuer},
    {vrIdentityMismatch, tls_cert_error::kIdentityMismatch},
    {vrCAUnauthorized, tls_cert_error::kIssuerNotAuthorised},
    {vrCRLNotVerified, tls_cert_error::kCrlNotVerified},
    {vrOCSPNotVerified, tls_cert_error::kOcspNotVerified},
    {vrNoKeyUsage, tls_cert_error::kNoKeyUsage},
    {vrBlocked, tls_cert_error::kBlocked},
    {vrFailure, tls_cert_error::kFailure},
    {vrChainLoop, tls_cert_error::kChainLoop},
    {vrWeakAlgorithm, tls_cert_error::kWeakAlgorithm},
};

/// The partner and those with its SSID on the same transport.
std::vector<std::string> KeyCodesWithSameSSID(std::string_view keyCode) {
    // The partner's own key code goes in first and stays even when the partner cannot be read, so
    // the list is never empty.
    std::vector<std::string> keyCodes{std::string(keyCode)};
    TOFTPPartnerRead partner;
    if (partner.SetPartner(keyCode))
        for (const TPartnerInfo& other : partner.GetPartnersWithSameSSID())
            keyCodes.push_back(other.keyCode);
    return keyCodes;
}

bool IsTlsCertificateOf(std::string_view keyCode, const Certificate& certificate) {
    std::optional<TCertItem> item = CertDB().GetPartnerCertItem(cert_item::kOftp2, keyCode, false);
    if (!item)
        return false;
    // Being stored for the partner is not enough: the reference needs the TLS usage too, so a
    // certificate kept only for other usages does not count.
    const TCertReference* reference = item->FindCert(certificate);
    return reference && reference->HasUsage(TCertUsage::cuOFTP2_TLS);
}

} // namespace

int TlsCertErrorOf(TValidityReasons reasons) {
    for (const auto& [reason, error] : kReasonErrors)
        if (reasons.Contains(reason))
            return error;
    return tls_cert_error::kOther;
}

// Sets verdict and trace and hands the error back, so that callers can return it directly. For
// kUnknownCertificate the verdict reads "Not Found, 081007"; the trace adds the certificate if
// there is one, which an empty chain lacks.
int TlsCertificateCheck::Refuse(int error, std::string_view what) {
    verdict_ = Format("%s, %06X", what, error);
    trace_ = verdict_ + " " + (certificate_ ? CertToString(*certificate_) : std::string());
    return error;
}

bool TlsCertificateCheck::BelongsTo(std::string_view keyCode) const {
    if (!certificate_)
        return false;
    const std::vector<std::string> keyCodes = KeyCodesWithSameSSID(keyCode);
    // A held candidate is not stored yet, so a search for the certificate itself would not find
    // it; what it renews or meets is compared instead.
    if (candidate_)
        return CandidateFor(keyCodes);
    return std::ranges::any_of(
        keyCodes, [&](const std::string& candidate) { return IsTlsCertificateOf(candidate, *certificate_); });
}

bool TlsCertificateCheck::CandidateFor(const std::vector<std::string>& keyCodes) const {
    if (candidate_->expected)
        return std::ranges::count(keyCodes, candidate_->expected->keyCode) > 0;
    // The stored certificate decides: the new one belongs to whoever uses the old one for TLS.
    return std::ranges::any_of(
        keyCodes, [&](const std::string& keyCode) { return IsTlsCertificateOf(keyCode, *candidate_->renews); });
}

bool TlsCertificateCheck::Learn(std::string_view keyCode) {
    if (!candidate_ || !certificate_ || !BelongsTo(keyCode))
        return false;
    // The candidate is taken out before it is stored, so a second call returns false, whatever
    // `Store` returned.
    const Candidate candidate = *std::exchange(candidate_, std::nullopt);
    return Store(candidate, *certificate_);
}

bool TlsCertificateCheck::Store(const Candidate& candidate, const Certificate& certificate) const {
    // `Place` fills exactly one of the two members, so without `renews` the reference in
    // `expected` can be read.
    if (candidate.renews)
        return CertDB().ReplacePartnerTLSCert(*candidate.renews, certificate);
    CertDB().AddPartnerCert(candidate.expected->keyCode, candidate.expected->reference.usages, {}, std::nullopt,
                            certificate);
    return true;
}

int TlsCertificateCheck::Validate(const Certificate& certificate, TIssuerType issuerType,
                                  const CertificateList& issuers, TCertificateValidity& validity) {
    validity = peer_.outgoing ? CertDB().Trust().ValidateOutgoingTLS(
                                    certificate, {peer_.domainName, peer_.resolvedAddress, peer_.noDomainValidation},
                                    issuerType, issuers)
                              : CertDB().Trust().ValidateIncomingTLS(certificate, issuerType, issuers);
    return validity.IsValid() ? 0 : Refuse(TlsCertErrorOf(validity.reasons), "Not Validated");
}

int TlsCertificateCheck::Check(const CertificateList& chain) {
    // Clears what an earlier check left, so that `Learn` cannot store a candidate from a previous
    // chain.
    certificate_.reset();
    candidate_.reset();
    trace_.clear();
    verdict_.clear();
    if (chain.empty())
        return Refuse(tls_cert_error::kUnknownCertificate, "Not Found");
    const Certificate certificate = chain.front().WithoutKey();
    certificate_ = certificate;
    const CertificateList issuers(chain.begin() + 1, chain.end());
    bool specialIssuer = false;
    for (const Certificate& issuer : issuers)
        specialIssuer = specialIssuer || CertTrust::AnalyzeCACertificate(issuer) == TIssuerType::knownIssuerNoKey;
    const TIssuerType issuerType = specialIssuer ? TIssuerType::knownIssuerNoKey : TIssuerType::knownIssuer;

    TCertificateValidity validity;
    if (CertDB().IsCertificatePresent(certificate, TCertDBStore::csPartner)) {
        if (const int error = Validate(certificate, issuerType, issuers, validity))
            return error;
        // An accepted line passes here without a known partner; `BelongsTo` is asked later, with
        // the key code of the caller.
        if (peer_.outgoing && !BelongsTo(peer_.keyCode))
            return Refuse(tls_cert_error::kUnknownCertificate, "Not Found");
        return 0;
    }
    // An unknown self-signed certificate names no other issuer to vouch for it, so it is refused
    // before validation and never becomes a candidate.
    if (certificate.IsSelfSigned())
        return Refuse(tls_cert_error::kUnknownCertificate, "Not Found");
    if (const int error = Validate(certificate, issuerType, issuers, validity))
        return error;
    return Place(certificate);
}

int TlsCertificateCheck::Place(const Certificate& certificate) {
    std::optional<Candidate> candidate;
    // A renewal: the whole subject and issuer of a stored certificate, from the same issuer key; it replaces that one
    // wherever it served TLS.
    if (auto renewed = CertDB().FindPartnerCertByIssuerAndName(certificate))
        candidate = Candidate{.renews = std::move(renewed), .expected = std::nullopt};
    // A certificate that a partner announced, in its setup for instance.
    else if (auto expected = CertDB().GetPartnerDefault("", certificate);
             expected && expected->reference.HasUsage(TCertUsage::cuOFTP2_TLS))
        candidate = Candidate{.renews = std::nullopt, .expected = std::move(expected)};
    if (!candidate)
        return Refuse(tls_cert_error::kUnknownCertificate, "Not Found");
    // Set before the test below, because `BelongsTo` judges by `candidate_` while the certificate
    // is not stored.
    candidate_ = std::move(candidate);
    // The partner called, or one with its SSID, may present it. Either way it is stored by `Learn`, once the
    // partner has logged in: a session that ends refused changes nothing stored.
    if (peer_.outgoing && !BelongsTo(peer_.keyCode)) {
        candidate_.reset();
        return Refuse(tls_cert_error::kUnknownCertificate, "Not Found");
    }
    return 0;
}

} // namespace qx5
