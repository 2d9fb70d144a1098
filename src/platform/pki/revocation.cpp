/*
 * Finds out whether a certificate is revoked, from a revocation list or from an OCSP response. For
 * a list, StatusOf runs a chain check with the list attached and gathers what OpenSSL reports
 * about it in ListFindings. For OCSP, MakeOcspRequest builds the question, and ReadOcspResponse
 * has Authentic check the signature before it looks at status and times. Both ways trust nothing
 * but the given issuer and judge time by the caller's `now`.
 */
#include "platform/pki/revocation.h"

#include "platform/pki/openssl_support.h"

#include <openssl/ocsp.h>
#include <openssl/pem.h>

namespace qx5 {

using namespace openssl;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kAction = "Unable to check for revocation";
/// How far a responder's clock may differ from ours.
constexpr auto kClockSkew = 5min;
/// How long an answer counts that does not say so itself.
constexpr auto kOpenEndedLifetime = 24h;

using Store = Handle<X509_STORE, X509_STORE_free>;
using CertId = Handle<OCSP_CERTID, OCSP_CERTID_free>;
using BasicResponse = Handle<OCSP_BASICRESP, OCSP_BASICRESP_free>;

Store StoreTrusting(const Certificate& issuer, SystemTime now) {
    Store store(Check(X509_STORE_new(), kAction));
    Check(X509_STORE_add_cert(store.get(), issuer.Native()), kAction);
    // Lets the chain end at the issuer even when it is an intermediate certificate; otherwise
    // OpenSSL would insist on a self-signed root.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(store.get()), std::chrono::system_clock::to_time_t(now));
    return store;
}

/// What OpenSSL says of the list while it checks a chain; what it says of the chain is judged elsewhere.
struct ListFindings {
    static int Note(int ok, X509_STORE_CTX* context) {
        auto& self = *static_cast<ListFindings*>(X509_STORE_CTX_get_app_data(context));
        // OpenSSL also calls this for steps that succeed, with `ok` set; those must not be read as
        // errors.
        switch (ok ? X509_V_OK : X509_STORE_CTX_get_error(context)) {
        case X509_V_ERR_CERT_REVOKED: self.revoked = true; break;
        case X509_V_ERR_CRL_NOT_YET_VALID:
        case X509_V_ERR_CRL_HAS_EXPIRED: self.outOfDate = true; break;
        // From here on, the list is missing for this issuer, not properly signed, or not
        // understood, so it proves nothing either way.
        case X509_V_ERR_UNABLE_TO_GET_CRL:
        case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
        case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        case X509_V_ERR_CRL_SIGNATURE_FAILURE:
        case X509_V_ERR_CRL_PATH_VALIDATION_ERROR:
        case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
        case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
        case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
        case X509_V_ERR_DIFFERENT_CRL_SCOPE:
        case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION: self.unusable = true; break;
        default: break;
        }
        // Reporting success makes OpenSSL carry on after an error, so one run can collect several
        // findings, such as an expired list that also names the certificate.
        return 1;
    }

    bool revoked = false;
    bool outOfDate = false;
    bool unusable = false;
};

CertId IdOf(const Certificate& certificate, const Certificate& issuer) {
    // The null digest selects SHA-1 for the hashes of the issuer's name and key. Request and
    // response lookup both build the identifier here.
    return CertId(Check(OCSP_cert_to_id(nullptr, certificate.Native(), issuer.Native()), kAction));
}

/// Null unless the response is a successful one with an authorised signature.
BasicResponse Authentic(BytesView der, const Certificate& issuer, SystemTime now) {
    const Handle<OCSP_RESPONSE, OCSP_RESPONSE_free> response(Decode(der, d2i_OCSP_RESPONSE));
    if (!response || OCSP_response_status(response.get()) != OCSP_RESPONSE_STATUS_SUCCESSFUL)
        return nullptr;
    BasicResponse basic(OCSP_response_get1_basic(response.get()));
    const CertificateList signers = {issuer};
    // The signer may be the issuer itself or a responder that it certified for OCSP signing.
    // OCSP_NOEXPLICIT leaves out the further way of a root marked as trusted for that purpose. The
    // stack borrows from `signers`, which therefore has to be a named variable.
    if (basic &&
        OCSP_basic_verify(basic.get(), ToStack(signers).get(), StoreTrusting(issuer, now).get(), OCSP_NOEXPLICIT) <= 0)
        basic.reset();
    return basic;
}

} // namespace

RevocationList RevocationList::Read(BytesView data) {
    const QuietErrors quiet;
    // Passed as the callback's user data, this serves as the pass phrase, so that OpenSSL does not
    // ask for one on the terminal when the PEM data is encrypted.
    char noPassPhrase[] = "";
    // DER is tried first, then PEM; the errors of the failed first attempt are dropped with
    // `quiet`.
    X509_CRL* list = Decode(data, d2i_X509_CRL);
    if (!list)
        list = PEM_read_bio_X509_CRL(ReadBio(data).get(), nullptr, nullptr, noPassPhrase);
    if (!list)
        throw EPkiError("The data is no revocation list");
    RevocationList result;
    result.list_.reset(list, X509_CRL_free);
    return result;
}

std::optional<SystemTime> RevocationList::NextUpdate() const {
    // The field is optional in a list, and its absence differs from a time that is merely past.
    const ASN1_TIME* time = X509_CRL_get0_nextUpdate(list_.get());
    return time ? std::optional(ToTime(time)) : std::nullopt;
}

RevocationStatus RevocationList::StatusOf(const Certificate& certificate, const Certificate& issuer,
                                          SystemTime now) const {
    const QuietErrors quiet;
    const auto freeStackOnly = [](STACK_OF(X509_CRL) * stack) { sk_X509_CRL_free(stack); };
    // This stack and the context below borrow the list without a reference of their own. It is
    // declared before the context, so it is destroyed after it.
    const std::unique_ptr<STACK_OF(X509_CRL), decltype(freeStackOnly)> lists(Check(sk_X509_CRL_new_null(), kAction));
    Check(sk_X509_CRL_push(lists.get(), list_.get()), kAction);

    const Store store = StoreTrusting(issuer, now);
    const StoreContext context(Check(X509_STORE_CTX_new(), kAction));
    Check(X509_STORE_CTX_init(context.get(), store.get(), certificate.Native(), nullptr), kAction);
    ListFindings findings;
    // Callback and data go in after X509_STORE_CTX_init, which would reset them, and before the
    // check that uses them.
    X509_STORE_CTX_set_app_data(context.get(), &findings);
    X509_STORE_CTX_set_verify_cb(context.get(), ListFindings::Note);
    // Checks the certificate itself against the list, but not the certificates above it.
    X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_CRL_CHECK);
    X509_STORE_CTX_set0_crls(context.get(), lists.get());
    // The order of the tests matters. Note lets the check continue past errors, so an entry in a
    // list with a bad signature also sets `revoked`; `unusable` has to win. A revocation in turn
    // outweighs an outdated list, while the absence of an entry counts only in a current one.
    if (X509_verify_cert(context.get()) <= 0 || findings.unusable)
        return RevocationStatus::Unknown;
    if (findings.revoked)
        return RevocationStatus::Revoked;
    return findings.outOfDate ? RevocationStatus::Unknown : RevocationStatus::Good;
}

Bytes MakeOcspRequest(const Certificate& certificate, const Certificate& issuer) {
    const Handle<OCSP_REQUEST, OCSP_REQUEST_free> request(Check(OCSP_REQUEST_new(), kAction));
    CertId id = IdOf(certificate, issuer);
    Check(OCSP_request_add0_id(request.get(), id.get()), kAction);
    // Released after the Check, because OpenSSL takes ownership only on success. If adding fails,
    // `id` still frees the identifier; if it were kept after success, it would be freed twice.
    static_cast<void>(id.release()); // the request owns it now
    return Encode(request.get(), i2d_OCSP_REQUEST);
}

OcspAnswer ReadOcspResponse(BytesView response, const Certificate& certificate, const Certificate& issuer,
                            SystemTime now) {
    const QuietErrors quiet;
    const BasicResponse basic = Authentic(response, issuer, now);
    int status = V_OCSP_CERTSTATUS_UNKNOWN;
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    // Fails as well when the response is authentic but says nothing about this certificate.
    if (!basic || OCSP_resp_find_status(basic.get(), IdOf(certificate, issuer).get(), &status, nullptr, nullptr,
                                        &thisUpdate, &nextUpdate) <= 0)
        return {};
    // Comes before the test of the times, so a revocation counts even when the answer is out of
    // date.
    if (status == V_OCSP_CERTSTATUS_REVOKED)
        return {RevocationStatus::Revoked};

    // With an update at 12:00 and no next one, the end is 12:00 on the following day. Allowing for
    // the skew, the answer is current from 11:55 until 12:05 the day after.
    const SystemTime end = nextUpdate ? ToTime(nextUpdate) : ToTime(thisUpdate) + kOpenEndedLifetime;
    const bool current = ToTime(thisUpdate) <= now + kClockSkew && now <= end + kClockSkew;
    return status == V_OCSP_CERTSTATUS_GOOD && current ? OcspAnswer{RevocationStatus::Good, end} : OcspAnswer{};
}

} // namespace qx5
