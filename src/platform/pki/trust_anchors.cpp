/*
 * Checks a certificate against a fixed set of anchors and reports the faults of each link instead
 * of a single verdict. OpenSSL builds and verifies the chain while FaultCollector records its
 * errors by depth and tells it to go on. The chain is then copied, the recorded faults are
 * assigned to its links, and AddOwnFaults adds its own findings on weak signatures and missing
 * authority. A self-signed certificate takes a shorter way that looks at its dates alone. Each
 * check has a context of its own; the anchors and their store are shared.
 */
#include "platform/pki/trust_anchors.h"

#include "platform/pki/openssl_support.h"

#include <algorithm>
#include <map>

namespace qx5 {

using namespace openssl;
using enum TValidityReason;

namespace {

constexpr std::string_view kAction = "Unable to check the certificate chain";
constexpr int kMaxChainLength = 16;

TValidityReason ReasonOf(int error) {
    switch (error) {
    case X509_V_ERR_CERT_NOT_YET_VALID: return vrNotYetValid;
    case X509_V_ERR_CERT_HAS_EXPIRED: return vrExpired;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE: return vrInvalidSignature;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED: return vrUnknownCA;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_PERMITTED_VIOLATION:
    case X509_V_ERR_EXCLUDED_VIOLATION: return vrCAUnauthorized;
    case X509_V_ERR_CERT_REJECTED: return vrBlocked;
    case X509_V_ERR_PATH_LOOP:
    case X509_V_ERR_CERT_CHAIN_TOO_LONG: return vrChainLoop;
    case X509_V_ERR_OUT_OF_MEM:
    case X509_V_ERR_UNSPECIFIED: return vrFailure;
    // An error without a case of its own still yields a fault, so that it is not lost.
    default: return vrBadData;
    }
}

/// Collects every fault of a chain, where OpenSSL would stop at the first.
struct FaultCollector {
    static int Note(int ok, X509_STORE_CTX* context) {
        if (ok)
            return 1;
        // Check must have set this pointer before it starts the verification.
        auto& self = *static_cast<FaultCollector*>(X509_STORE_CTX_get_app_data(context));
        const int error = X509_STORE_CTX_get_error(context);
        // OpenSSL says "invalid CA" for the key usage as well; basic constraints are judged in AddOwnFaults.
        const bool keyUsage = error == X509_V_ERR_KEYUSAGE_NO_CERTSIGN || error == X509_V_ERR_INVALID_CA;
        if (!keyUsage || !self.waiveIssuerKeyUsage)
            self.byDepth[X509_STORE_CTX_get_error_depth(context)].Insert(ReasonOf(error));
        // Answering 1 overrides the error, so X509_verify_cert can succeed for a faulty chain. The
        // findings are in byDepth, not in its return value.
        return 1;
    }

    bool waiveIssuerKeyUsage;
    // Depth 0 is the certificate under check, 1 its issuer and so on. One depth can gather several
    // reasons.
    std::map<int, TValidityReasons> byDepth;
};

bool HasWeakSignature(const Certificate& certificate) {
    int digest = NID_undef;
    // For an algorithm that OpenSSL does not know, digest stays NID_undef, which does not count as
    // weak.
    OBJ_find_sigid_algs(X509_get_signature_nid(certificate.Native()), &digest, nullptr);
    return digest == NID_md2 || digest == NID_md4 || digest == NID_md5;
}

/// A root from before there were extensions cannot say that it is an authority.
bool IsVersion1Root(const Certificate& certificate) {
    return X509_get_version(certificate.Native()) == X509_VERSION_1 && certificate.IsSelfSigned();
}

void AddOwnFaults(CheckedChain& chain) {
    // Starts at 1 because the certificate itself need not be an authority. The signature examined
    // is that of the link below, so the last link's is left alone: of three links, those of 0 and
    // 1 are examined.
    for (std::size_t i = 1; i < chain.links.size(); ++i) {
        if (HasWeakSignature(chain.links[i - 1].certificate))
            chain.links[i - 1].faults.Insert(vrWeakAlgorithm);
        if (!chain.links[i].certificate.IsCA() && !IsVersion1Root(chain.links[i].certificate))
            chain.links[i].faults.Insert(vrCAUnauthorized);
    }
}

CheckedChain CheckSelfSigned(const Certificate& certificate, SystemTime moment) {
    TValidityReasons faults;
    // Both ends of the validity period still count as valid.
    if (moment < certificate.NotBefore())
        faults.Insert(vrNotYetValid);
    if (moment > certificate.NotAfter())
        faults.Insert(vrExpired);
    return {{{certificate.WithoutKey(), faults}}};
}

} // namespace

TValidityReasons CheckedChain::Faults() const {
    TValidityReasons all;
    for (const Link& link : links)
        all |= link.faults;
    return all;
}

TrustAnchors::TrustAnchors(CertificateList certificates)
    : certificates_(std::move(certificates)), store_(openssl::Check(X509_STORE_new(), kAction), X509_STORE_free) {
    // Reads the member, as the parameter has been moved from. Check is qualified because the
    // method of that name hides the function.
    for (const Certificate& certificate : certificates_)
        openssl::Check(X509_STORE_add_cert(store_.get(), certificate.Native()), kAction);
}

bool TrustAnchors::Contains(const Certificate& certificate) const {
    return std::ranges::find(certificates_, certificate) != certificates_.end();
}

CheckedChain TrustAnchors::Check(const Certificate& certificate, const Query& query) const {
    if (certificate.IsSelfSigned())
        return CheckSelfSigned(certificate, query.moment);

    const QuietErrors quiet;
    // Must outlive the context, which borrows the stack and does not copy it.
    const CertificateStack intermediates = ToStack(query.intermediates);
    const StoreContext context(openssl::Check(X509_STORE_CTX_new(), kAction));
    openssl::Check(X509_STORE_CTX_init(context.get(), store_.get(), certificate.Native(), intermediates.get()),
                   kAction);
    FaultCollector faults{query.waiveIssuerKeyUsage};
    X509_STORE_CTX_set_app_data(context.get(), &faults);
    X509_STORE_CTX_set_verify_cb(context.get(), FaultCollector::Note);
    // Lets a chain end at any anchor. Without it OpenSSL insists on a self-signed root, and an
    // intermediate among the anchors would not do.
    X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_PARTIAL_CHAIN);
    X509_STORE_CTX_set_depth(context.get(), kMaxChainLength);
    // Judges the dates at the query's moment instead of the current time.
    X509_STORE_CTX_set_time(context.get(), 0, std::chrono::system_clock::to_time_t(query.moment));
    if (X509_verify_cert(context.get()) <= 0)
        faults.byDepth[0].Insert(ReasonOf(X509_STORE_CTX_get_error(context.get())));

    CheckedChain chain;
    for (Certificate& link : ToList(X509_STORE_CTX_get0_chain(context.get())))
        chain.links.push_back({std::move(link)});
    // The clamp below needs at least one link, for with none size() - 1 would wrap round.
    if (chain.links.empty())
        chain.links.push_back({certificate.WithoutKey()});
    // An error may name a depth beyond the links found: depth 3 in a chain of two goes to link 1.
    for (const auto& [depth, reasons] : faults.byDepth)
        chain.links[std::min(static_cast<std::size_t>(depth), chain.links.size() - 1)].faults |= reasons;
    AddOwnFaults(chain);
    return chain;
}

} // namespace qx5
