#include "security/validation/certificate_validity.h"

#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using enum TValidityReason;

constexpr std::pair<TValidityReason, const char*> kReasonTexts[] = {
    {vrBadData, TrNoop("Certificate has an invalid format.")},
    {vrRevoked, TrNoop("Certificate is revoked.")},
    {vrNotYetValid, TrNoop("Certificate is not yet valid.")},
    {vrExpired, TrNoop("Certificate is expired.")},
    {vrInvalidSignature, TrNoop("Certificate has an invalid signature.")},
    {vrUnknownCA, TrNoop("Issuer certificate not found.")},
    {vrCAUnauthorized, TrNoop("CA is unauthorized.")},
    {vrCRLNotVerified, TrNoop("CRL not verified.")},
    {vrOCSPNotVerified, TrNoop("OCSP not verified.")},
    {vrIdentityMismatch, TrNoop("Certificate does not match the expected identity.")},
    {vrNoKeyUsage, TrNoop("No key usage.")},
    {vrBlocked, TrNoop("Certificate is blocked.")},
    {vrFailure, TrNoop("Validation could not be completed.")},
    {vrChainLoop, TrNoop("Certificate chain contains a loop.")},
    {vrWeakAlgorithm, TrNoop("A certificate is signed using a weak hash algorithm.")},
};

std::string FailureText(const TCertificateValidity& validity) {
    switch (validity.detail) {
    case TValidityDetail::cvStorageError: return TrCommon("Storage error");
    case TValidityDetail::cvChainUnvalidated: return TrCommon("Chain unvalidated");
    default: return ValidityReasonToString(validity.reasons);
    }
}

} // namespace

std::string ValidityReasonToString(TValidityReasons reasons) {
    std::vector<std::string> texts;
    for (const auto& [reason, text] : kReasonTexts)
        if (reasons.Contains(reason))
            texts.push_back(TrCommon(text));
    return JoinStrings(texts, " ");
}

std::string ValidityToString(const TCertificateValidity& validity) {
    if (validity.IsValid())
        return TrCommon("Certificate successfully validated");
    return Format(TrCommon("Validation failed: %s"), FailureText(validity));
}

} // namespace qx5
