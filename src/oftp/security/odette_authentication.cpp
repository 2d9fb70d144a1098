/*
 * Carries out the certificate side of a session with a partner: challenges in both directions,
 * signed receipts and signed files. To test the partner, `AuthentAvailable` can pick its
 * certificate, `MakeChallenge` makes an enveloped challenge for it and keeps the plain text in
 * `challenge_`, and `VerifyResponse` compares the reply with that. `AnswerChallenge` serves the
 * other direction with own certificates. Exceptions caught in these steps become an error number
 * and text in `lastError_` and `lastErrorText_`, and the method returns false or nothing.
 */
#include "oftp/security/odette_authentication.h"

#include "common/errors/fault_report.h"
#include "foundation/text.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/certdb/cms_id_texts.h"
#include "security/cms/message_verifier.h"
#include "security/validation/cert_texts.h"
#include "security/validation/certificate_validity.h"

namespace qx5 {
namespace {

using enum TCertUsage;
using cert_item::kOftp2;
using oftp2::TEERPSignatureResult;

std::string ExceptionText(std::string_view pattern, const std::exception& error) {
    return Format(pattern, GradeTag(error), error.what());
}

bool Usable(const Certificate& certificate) {
    return CertDB().Trust().Validate(certificate, SystemNow()).IsValid();
}

// Names a recipient by its certificate when the own or partner store knows it, else by the bare
// identifier, so the operator can see whom the data was meant for.
std::string RecipientsToString(const std::vector<CertIdentifier>& ids) {
    std::vector<std::string> texts;
    for (const CertIdentifier& id : ids) {
        const auto found = CertDB().LookupCertificate(id, {TCertDBStore::csOwn, TCertDBStore::csPartner});
        texts.push_back(found ? CertToString(*found) : CertIDToString(id));
    }
    return JoinStrings(texts, " / ");
}

} // namespace

// Walks through the whole partner list, since several partners may share one Odette ID. Both sides
// are trimmed, so padding blanks don't prevent a match.
std::vector<std::string> GetKeyCodesBySFID(AnsiView odetteId) {
    const AnsiString wanted = Trim(AnsiString(odetteId));
    std::vector<std::string> keyCodes;
    TOFTPPartnerRead partners;
    for (bool more = partners.GetFirstSet(); more; more = partners.GetNextSet())
        if (Trim(partners.GetSFID()) == wanted)
            keyCodes.push_back(Trim(partners.GetKeyCode()));
    return keyCodes;
}

int GetMandantIdx(std::string_view keyCode) {
    TOFTPPartnerRead partner;
    return partner.SetPartner(keyCode) ? partner.GetSpecialFuncs().ownSFIDIdx : 0;
}

// The partner's settings are copied once here, and later changes don't reach these members.
// Receipts start out with the same key code, kept apart in `eerpKeyCode_`.
TOdetteAuthentication::TOdetteAuthentication(std::string_view keyCode) : keyCode_(keyCode), eerpKeyCode_(keyCode) {
    TOFTPPartnerRead partner;
    if (!partner.SetPartner(keyCode))
        throw EOSError(Format(Tr("The partner \"%s\" does not exist."), keyCode));
    partnerSFID_ = partner.GetSFID();
    ownSSIDIdx_ = partner.GetSpecialFuncs().ownSSIDIdx;
    demandsAuthentication_ = partner.GetFlagFieldBool(PartnerFlag::OdetteAuthentication);
    SetCiphersuite(partner.GetCipherSuite());
}

// An unknown suite falls back to 3DES with SHA-1, so `suite_` is never set to `ocsUnknown`.
void TOdetteAuthentication::SetCiphersuite(TOFTP2CipherSuite suite) {
    suite_ = suite == TOFTP2CipherSuite::ocsUnknown ? TOFTP2CipherSuite::ocs3DES_SHA1 : suite;
}

bool TOdetteAuthentication::Fail(int error, std::string text) {
    lastError_ = error;
    lastErrorText_ = std::move(text);
    return false;
}

std::optional<Certificate> TOdetteAuthentication::FindPartnerCert(const std::string& keyCode) {
    auto certificate = CertDB().GetPartnerCert(keyCode, cuOFTP2_Authentication, kOftp2, Now());
    if (certificate && !Usable(*certificate))
        certificate.reset();
    return certificate;
}

bool TOdetteAuthentication::AuthentAvailable() {
    // Without the demand no certificate is looked up; a later `MakeChallenge` then finds one
    // itself.
    if (!demandsAuthentication_)
        return true;
    try {
        partnerCert_ = FindPartnerCert(keyCode_);
        // The partner's own key code goes first. Others with the same Odette ID are tried only
        // until one supplies a usable certificate: if P1 has none and P2 and P3 share its ID, a
        // hit on P2 leaves P3 untried.
        for (const std::string& other : GetKeyCodesBySFID(partnerSFID_)) {
            if (partnerCert_)
                break;
            if (other != keyCode_)
                partnerCert_ = FindPartnerCert(other);
        }
        // False without an exception means that no usable certificate was found, and `lastError_`
        // is left as it was.
        return partnerCert_.has_value();
    } catch (const std::exception& error) {
        return Fail(kPartnerCertError, ExceptionText(Tr("Fatal error getting partner certificate: [%s] %s"), error));
    }
}

std::optional<Bytes> TOdetteAuthentication::MakeChallenge() {
    try {
        if (!partnerCert_) {
            const auto certificate = CertDB().GetPartnerCert(keyCode_, cuOFTP2_Authentication, kOftp2, Now());
            if (!certificate) {
                Fail(kPartnerCertError, Tr("No partner certificate available."));
                return std::nullopt;
            }
            // `FindPartnerCert` drops an unusable certificate without a reason; validating here
            // keeps the reason for the error text.
            const TCertificateValidity validity = CertDB().Trust().Validate(*certificate, SystemNow());
            if (!validity.IsValid()) {
                Fail(kPartnerCertError, Format(Tr("Validation of partner certificate %s failed (%s)"),
                                               CertToString(*certificate), ValidityToString(validity)));
                return std::nullopt;
            }
            partnerCert_ = certificate;
        }
        const auto outcome = oftp2::MakeChallenge(*partnerCert_, suite_);
        lastError_ = static_cast<int>(outcome.result);
        lastErrorText_ = outcome.errorInfo;
        if (!outcome.Ok()) {
            // Replaces the detailed result: a failure here is reported as a partner certificate
            // error, and the detail stays in `lastErrorText_`.
            lastError_ = kPartnerCertError;
            return std::nullopt;
        }
        challenge_ = outcome.value.plain;
        return outcome.value.envelope;
    } catch (const std::exception& error) {
        Fail(kPartnerCertError, ExceptionText(Tr("Fatal error creating challenge: [%s] %s"), error));
        return std::nullopt;
    }
}

std::optional<Bytes> TOdetteAuthentication::AnswerChallenge(BytesView envelope, std::size_t maxLength) {
    try {
        const TCertRefList references = CertDB().GetAllOwnActiveOFTP2Certs({cuOFTP2_Authentication}, ownSSIDIdx_);
        if (references.empty()) {
            Fail(kOwnCertError, Tr("No own certificate found."));
            return std::nullopt;
        }
        // Several own certificates can be active at once, and the usable ones are all offered for
        // opening the envelope.
        CertificateList own;
        for (const TCertReference& reference : references)
            if (auto certificate = CertDB().GetCert(reference, true); certificate && Usable(*certificate))
                own.push_back(std::move(*certificate));
        if (own.empty()) {
            Fail(kOwnCertError, Tr("No valid own certificate found."));
            return std::nullopt;
        }
        const auto outcome = oftp2::OpenChallenge(own, envelope);
        if (!outcome.Ok()) {
            // When none of the own certificates fits, the text names the recipients of the
            // envelope; for other failures it is empty.
            Fail(static_cast<int>(outcome.result), outcome.result == CmsResult::NoCertificate
                                                       ? RecipientsToString(outcome.value.recipients)
                                                       : std::string());
            return std::nullopt;
        }
        lastError_ = 0;
        // Cuts the answer to `maxLength`: 200 bytes with a limit of 128 give the first 128, and a
        // shorter text is returned whole.
        return outcome.value.plain.substr(0, maxLength);
    } catch (const std::exception& error) {
        Fail(kDecryptError, ExceptionText(Tr("Fatal error decrypting challenge: [%s] %s"), error));
        return std::nullopt;
    }
}

bool TOdetteAuthentication::VerifyResponse(BytesView response) {
    // The empty test is needed: until a challenge is made `challenge_` is empty, and an empty
    // response would otherwise match.
    if (challenge_.empty() || response != challenge_)
        return Fail(kWrongResponse, {});
    lastError_ = 0;
    return true;
}

std::optional<Bytes> TOdetteAuthentication::SignReceipt(BytesView content) {
    try {
        // The signing identity is looked up through `eerpKeyCode_`, not the session's `keyCode_`.
        const int mandantIdx = GetMandantIdx(eerpKeyCode_);
        const auto own = CertDB().GetOwnCert(mandantIdx, cuOFTP2_EERPSigning, kOftp2, Now());
        if (!own) {
            Fail(kOwnCertError, Tr("No own certificate found."));
            return std::nullopt;
        }
        const TCertificateValidity validity = CertDB().Trust().Validate(*own, SystemNow());
        if (!validity.IsValid()) {
            Fail(kOwnCertError, Format(Tr("Validation of own certificate %s failed (%s)"), CertToString(*own),
                                       ValidityToString(validity)));
            return std::nullopt;
        }
        auto outcome = oftp2::SignReceipt(*own, suite_, content, kMaxReceiptSignature);
        if (!outcome.Ok()) {
            Fail(static_cast<int>(outcome.result), outcome.errorInfo);
            return std::nullopt;
        }
        lastError_ = 0;
        return std::move(outcome.value);
    } catch (const std::exception& error) {
        Fail(kOwnCertError, ExceptionText(Tr("Fatal error signing EERP: {%s] %s"), error));
        return std::nullopt;
    }
}

CertificateList TOdetteAuthentication::PartnerCertificates(AnsiView odetteId, TCertUsage usage,
                                                           std::string_view fallbackKeyCode) const {
    std::vector<std::string> keyCodes = GetKeyCodesBySFID(odetteId);
    // The fallback counts only if no partner has the Odette ID, not if such partners lack
    // certificates.
    if (keyCodes.empty() && !fallbackKeyCode.empty())
        keyCodes.emplace_back(fallbackKeyCode);
    CertificateList found;
    // For `cuAny` the store is asked with a default `DateTime` instead of the current time;
    // `Usable` still tests each certificate against the present.
    const DateTime moment = usage == cuAny ? DateTime() : Now();
    for (const std::string& keyCode : keyCodes)
        for (const std::string& sha1 : SplitStrings(CertDB().GetAllPartnerCertSHA1Hashes(keyCode, usage, moment), ','))
            if (auto certificate = CertDB().FindCertificateBySHA1(Trim(sha1), TCertDBStore::csPartner, false);
                certificate && Usable(*certificate))
                found.push_back(std::move(*certificate));
    return found;
}

bool TOdetteAuthentication::VerifyReceipt(AnsiView originator, BytesView content, BytesView signature) {
    try {
        const AnsiString key = Trim(AnsiString(originator));
        // The list is fetched once per originator and then reused, an empty one included, so a
        // certificate stored afterwards isn't picked up for that originator here.
        auto known = originators_.find(key);
        if (known == originators_.end())
            known = originators_.emplace(key, PartnerCertificates(key, cuOFTP2_EERPSigning, {})).first;
        if (known->second.empty())
            return Fail(kOwnCertError, Tr("No (valid) partner certificates found.") + " " + ToUtf8(key));
        const oftp2::ReceiptVerdict verdict = oftp2::VerifyReceipt(known->second, signature, content);
        sigValid_ = verdict.verdict;
        lastError_ = static_cast<int>(verdict.result);
        lastErrorText_ = verdict.errorInfo;
        return sigValid_ == TEERPSignatureResult::SignatureValid;
    } catch (const std::exception& error) {
        return Fail(kOwnCertError, ExceptionText(Tr("Fatal error verifying EERP signature: [%s] %s"), error));
    }
}

// Reading clears the verdict, so a second call without a new check in between gives `NoSignature`.
TEERPSignatureResult TOdetteAuthentication::GetSignatureValid() {
    return std::exchange(sigValid_, TEERPSignatureResult::NoSignature);
}

bool TOdetteAuthentication::VerifySignature(AnsiView originator, std::string_view keyCode, Sink& output,
                                            Stream& input) {
    try {
        // Receipts ask for signing certificates, but here a certificate of whatever usage will do,
        // and the list is built afresh for each call.
        TMessageVerifier verifier(PartnerCertificates(originator, cuAny, keyCode));
        const CmsResult result = verifier.Verify(input, &output);
        lastError_ = static_cast<int>(result);
        lastErrorText_ = verifier.ErrorInfo();
        return result == CmsResult::Ok;
    } catch (const std::exception& error) {
        return Fail(kOwnCertError, ExceptionText(Tr("Fatal error while verifying signature: [%s] %s"), error));
    }
}

} // namespace qx5
