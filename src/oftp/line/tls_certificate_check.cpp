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

int TlsCertificateCheck::Refuse(int error, std::string_view what) {
    verdict_ = Format("%s, %06X", what, error);
    trace_ = verdict_ + " " + (certificate_ ? CertToString(*certificate_) : std::string());
    return error;
}

bool TlsCertificateCheck::BelongsTo(std::string_view keyCode) const {
    if (!certificate_)
        return false;
    for (const std::string& candidate : KeyCodesWithSameSSID(keyCode))
        if (IsTlsCertificateOf(candidate, *certificate_))
            return true;
    return false;
}

int TlsCertificateCheck::Validate(const Certificate& certificate, TIssuerType issuerType,
                                  const CertificateList& issuers, TCertificateValidity& validity) {
    validity = peer_.outgoing
                   ? CertDB().ValidateOutgoingTLS(certificate,
                                                  {peer_.domainName, peer_.resolvedAddress, peer_.noDomainValidation},
                                                  issuerType, issuers)
                   : CertDB().ValidateIncomingTLS(certificate, issuerType, issuers);
    return validity.IsValid() ? 0 : Refuse(TlsCertErrorOf(validity.reasons), "Not Validated");
}

int TlsCertificateCheck::Check(const CertificateList& chain) {
    certificate_.reset();
    trace_.clear();
    verdict_.clear();
    if (chain.empty())
        return Refuse(tls_cert_error::kUnknownCertificate, "Not Found");
    const Certificate certificate = chain.front().WithoutKey();
    certificate_ = certificate;
    const CertificateList issuers(chain.begin() + 1, chain.end());
    bool specialIssuer = false;
    for (const Certificate& issuer : issuers)
        specialIssuer = specialIssuer || TCertDB::AnalyzeCACertificate(issuer) == TIssuerType::knownIssuerNoKey;
    const TIssuerType issuerType = specialIssuer ? TIssuerType::knownIssuerNoKey : TIssuerType::knownIssuer;

    TCertificateValidity validity;
    if (CertDB().IsCertificatePresent(certificate, TCertDBStore::csPartner)) {
        if (const int error = Validate(certificate, issuerType, issuers, validity))
            return error;
        if (peer_.outgoing && !BelongsTo(peer_.keyCode))
            return Refuse(tls_cert_error::kUnknownCertificate, "Not Found");
        return 0;
    }
    if (certificate.IsSelfSigned())
        return Refuse(tls_cert_error::kUnknownCertificate, "Not Found");
    if (const int error = Validate(certificate, issuerType, issuers, validity))
        return error;
    return Learn(certificate);
}

int TlsCertificateCheck::Learn(const Certificate& certificate) {
    // Who may present a certificate learnt here: anybody before an incoming call has said who it is, which
    // `BelongsTo` settles later, and the partner called or one with its SSID on an outgoing line.
    const std::vector<std::string> admitted =
        peer_.outgoing ? KeyCodesWithSameSSID(peer_.keyCode) : std::vector<std::string>();
    auto mayLearnFor = [&](const Certificate& stored) {
        return !peer_.outgoing || std::ranges::any_of(admitted, [&](const std::string& keyCode) {
            return IsTlsCertificateOf(keyCode, stored);
        });
    };
    // A renewal: the same two common names as a stored certificate, which it replaces wherever that served TLS.
    if (const auto renewed = CertDB().FindPartnerCertByIssuerAndName(certificate);
        renewed && mayLearnFor(*renewed) && CertDB().ReplacePartnerTLSCert(*renewed, certificate))
        return 0;
    // A certificate that a partner announced, in its setup for instance.
    if (const auto expected = CertDB().GetPartnerDefault("", certificate);
        expected && expected->reference.HasUsage(TCertUsage::cuOFTP2_TLS) &&
        (!peer_.outgoing || std::ranges::count(admitted, expected->keyCode) > 0)) {
        CertDB().AddPartnerCert(expected->keyCode, expected->reference.usages, {}, std::nullopt, certificate);
        return 0;
    }
    return Refuse(tls_cert_error::kUnknownCertificate, "Not Found");
}

} // namespace qx5
