/*
 * Fills certificate references from certificates, requests or typed names, and compares them with
 * certificates and with one another. Names pass through RDNToString whichever way they come in, so
 * that EqualCLID can compare them as plain strings. CreateFromCert sets the store and the purposes
 * and leaves the rest to RefreshFromCert, which also works on a reference that exists already.
 */
#include "security/certdb/cert_reference.h"

#include "security/validation/cert_texts.h"

namespace qx5 {

TCertRefKeyUsageSet KeyUsagesOf(const Certificate& certificate) {
    using enum TCertRefKeyUsage;
    TCertRefKeyUsageSet usages;
    if (certificate.Has(KeyUsage::KeyEncipherment))
        usages.Insert(ckuKeyEncipherment);
    if (certificate.Has(KeyUsage::DigitalSignature))
        usages.Insert(ckuDigitalSignature);
    if (certificate.Has(KeyPurpose::ClientAuthentication))
        usages.Insert(ckuClientAuthentication);
    if (certificate.Has(KeyPurpose::ServerAuthentication))
        usages.Insert(ckuServerAuthentication);
    return usages;
}

TCertReference TCertReference::CreateFromCert(const Certificate& certificate, TCertDBStore store,
                                              TCertUsageSet usages) {
    TCertReference reference{.store = store, .usages = usages};
    reference.RefreshFromCert(certificate);
    return reference;
}

TCertReference TCertReference::CreateFromRequest(const CertificateRequest& request, TCertUsageSet usages) {
    return {.type = TCertRefType::ctCertRequest,
            .digest = request.Fingerprint(),
            .subject = RDNToString(request.Subject()),
            .usages = usages};
}

// Leaves type, store, usages and useFrom as they are, so a reference keeps its purposes when its
// certificate data is read anew.
void TCertReference::RefreshFromCert(const Certificate& certificate) {
    digest = certificate.Sha1();
    issuer = RDNToString(certificate.Issuer());
    subject = RDNToString(certificate.Subject());
    keyUsages = KeyUsagesOf(certificate);
    validFrom = DateTime::FromSystem(certificate.NotBefore());
    validTo = DateTime::FromSystem(certificate.NotAfter());
}

void TCertReference::SetSubject(std::string_view text) {
    subject = RDNToString(DistinguishedName::Parse(text));
}

void TCertReference::SetIssuer(std::string_view text) {
    issuer = RDNToString(DistinguishedName::Parse(text));
}

void TCertReference::SetUseFrom(DateTime date) {
    // Compares with the validFrom held now, so that has to be set first. The zero date makes
    // GetUseFrom fall back to validFrom.
    useFrom = date > validFrom ? date : DateTime();
}

std::string TCertReference::GetCommonName() const {
    return CommonNameFromRDNString(subject);
}

bool TCertReference::MatchesCertificate(const Certificate& certificate) const {
    // A reference that names nobody would be contained in every certificate.
    if (subject.empty() && issuer.empty())
        return false;
    return certificate.Issuer().Contains(DistinguishedName::Parse(issuer)) &&
           certificate.Subject().Contains(DistinguishedName::Parse(subject)) &&
           (keyUsages.Empty() || keyUsages == KeyUsagesOf(certificate));
}

bool TCertReference::EqualCLID(const TCertReference& other) const {
    return issuer == other.issuer && subject == other.subject && keyUsages == other.keyUsages;
}

bool TCertReference::RefersToSame(const TCertReference& other) const {
    // A ctDefault reference stands for a certificate still to come, so names and key usages
    // identify it instead of a digest.
    return type == other.type && (type == TCertRefType::ctDefault ? EqualCLID(other) : digest == other.digest);
}

} // namespace qx5
