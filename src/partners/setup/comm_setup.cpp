/*
 * Keeps the certificates of a communication setup in one list, while stations hold names that
 * point into it, with the usages of each. A certificate is added through a station, which stores
 * it in the setup if needed and then records the reference. Sub-stations reach the list and the
 * default cipher settings through their parent, which for the main station is the setup itself.
 */
#include "partners/setup/comm_setup.h"

#include "partners/setup/setup_services.h"
#include "platform/services.h"
#include "platform/text_match.h"

namespace qx5 {

bool TPDXCertificateItem::AddCACert(const Certificate& issuer) {
    if (std::ranges::find(caCerts, issuer) != caCerts.end())
        return false;
    caCerts.push_back(issuer);
    return true;
}

bool TStation::OFTP2FunctionsAllowed() const {
    return (inboundFiles && inboundFiles->AllowsSecurity()) || (outboundFiles && outboundFiles->AllowsSecurity());
}

const std::optional<TCipherSettings>& TStation::GetCipherSettings() const {
    // For the main station the parent is the same object, so the result may still be empty.
    return cipherSettings ? cipherSettings : parent_.cipherSettings;
}

void TStation::AddCertificate(const std::string& name, const Certificate& cert, TCertUsageSet usages) {
    if (!parent_.FindCert(cert))
        parent_.InsertCertificate(name, cert);
    // The certificate may already be there under another name, and the reference must use that
    // one. After an insert this relies on a certificate being equal to its copy without the key.
    const std::string& nameInUse = parent_.FindCert(cert)->name;
    const auto known = std::ranges::find(certificateRefs_, nameInUse, &CertificateRef::name);
    if (known == certificateRefs_.end())
        certificateRefs_.push_back({nameInUse, usages});
    else
        known->usages |= usages;
}

void TStation::AddCertificateReference(const std::string& name, TCertUsage usage) {
    if (name.empty())
        return;
    // One entry per name: a second usage is merged into it.
    const auto known =
        std::ranges::find_if(certificateRefs_, [&](const CertificateRef& ref) { return SameText(ref.name, name); });
    if (known == certificateRefs_.end())
        certificateRefs_.push_back({name, {usage}});
    else
        known->usages.Insert(usage);
}

std::optional<std::string> TStation::FindCertName(TCertUsage usage) const {
    for (const CertificateRef& ref : certificateRefs_)
        if (ref.usages.Contains(usage))
            return ref.name;
    return std::nullopt;
}

bool TOFTPCommSetup::OFTP2FunctionsAllowed() const {
    // The base version is called by its qualified name, as a plain call would come back here
    // without end.
    return (session && session->secureAuthentication != TOFTPUsageCode::ouForbidden) ||
           TStation::OFTP2FunctionsAllowed() || std::ranges::any_of(subStations, &TStation::OFTP2FunctionsAllowed);
}

void TOFTPCommSetup::InsertCertificate(const std::string& name, const Certificate& cert) {
    TPDXCertificateItem item{name, cert.Subject().ToString(), cert.WithoutKey()};
    // A self-signed certificate is its own issuer, so there is no chain to look up.
    if (auto* chains = FindService<IIssuerChains>(); chains && !cert.IsSelfSigned())
        item.caCerts = chains->IssuersOf(cert);
    certificates.push_back(std::move(item));
}

const TPDXCertificateItem* TOFTPCommSetup::FindCert(const Certificate& cert) const {
    const auto found = std::ranges::find(certificates, cert, &TPDXCertificateItem::cert);
    return found == certificates.end() ? nullptr : &*found;
}

const TPDXCertificateItem* TOFTPCommSetup::GetCertificate(std::string_view name) const {
    const auto found = std::ranges::find(certificates, name, &TPDXCertificateItem::name);
    return found == certificates.end() ? nullptr : &*found;
}

} // namespace qx5
