/*
 * Puts a validation verdict into translated words: `ValidityToString` separates success from
 * failure, and `FailureText` picks a fixed text or the list of reasons.
 */
#include "security/validation/certificate_validity.h"

#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using enum TValidityReason;

// The order here is the order in the output. A reason without an entry adds no text, so a new
// reason needs a line here.
constexpr std::pair<TValidityReason, const char*> kReasonTexts[] = {
    {vrBadData, TrCommonNoop("Certificate has an invalid format.")},
    {vrRevoked, TrCommonNoop("Certificate is revoked.")},
    {vrNotYetValid, TrCommonNoop("Certificate is not yet valid.")},
    {vrExpired, TrCommonNoop("Certificate is expired.")},
    {vrInvalidSignature, TrCommonNoop("Certificate has an invalid signature.")},
    {vrUnknownCA, TrCommonNoop("Issuer certificate not found.")},
    {vrCAUnauthorized, TrCommonNoop("CA is unauthorized.")},
    {vrCRLNotVerified, TrCommonNoop("CRL not verified.")},
    {vrOCSPNotVerified, TrCommonNoop("OCSP not verified.")},
    {vrIdentityMismatch, TrCommonNoop("Certificate does not match the expected identity.")},
    {vrNoKeyUsage, TrCommonNoop("No key usage.")},
    {vrBlocked, TrCommonNoop("Certificate is blocked.")},
    {vrFailure, TrCommonNoop("Validation could not be completed.")},
    {vrChainLoop, TrCommonNoop("Certificate chain contains a loop.")},
    {vrWeakAlgorithm, TrCommonNoop("A certificate is signed using a weak hash algorithm.")},
};

// Two details have a text of their own, which replaces the reasons; for `cvInvalid` the reasons
// are spelled out.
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
    // Walks the table and not the set, so a certificate both expired and revoked always reads
    // "Certificate is revoked. Certificate is expired."
    for (const auto& [reason, text] : kReasonTexts)
        if (reasons.Contains(reason))
            texts.push_back(TrCommon(text));
    return JoinStrings(texts, " ");
}

std::string ValidityToString(const TCertificateValidity& validity) {
    // A self-signed certificate counts as a success here, too.
    if (validity.IsValid())
        return TrCommon("Certificate successfully validated");
    return Format(TrCommon("Validation failed: %s"), FailureText(validity));
}

} // namespace qx5
