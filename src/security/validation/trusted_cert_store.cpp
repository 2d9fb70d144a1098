/*
 * Looks certificates up by fingerprint.
 */
#include "security/validation/trusted_cert_store.h"

namespace qx5 {

bool TTrustedCertStore::Contains(const Certificate& certificate) const {
    // The fingerprint only finds the candidate; the certificates themselves are compared, and an
    // empty result equals none.
    return FindByFingerprint(Certificates(), certificate.Sha1()) == certificate;
}

std::optional<Certificate> FindByFingerprint(const CertificateList& certificates, BytesView fingerprint) {
    constexpr std::size_t kMd5Size = 16;
    // Sixteen bytes mean MD5; anything else is compared as SHA-1.
    for (const Certificate& certificate : certificates)
        if (fingerprint.size() == kMd5Size ? certificate.Md5() == fingerprint : certificate.Sha1() == fingerprint)
            return certificate;
    return std::nullopt;
}

} // namespace qx5
