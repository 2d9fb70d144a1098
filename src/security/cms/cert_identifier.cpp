#include "security/cms/cert_identifier.h"

#include <algorithm>

namespace qx5 {
namespace {

/// Senders differ on whether a serial number with a high first bit gets a leading zero.
BytesView Significant(BytesView number) {
    return number.substr(std::min(number.find_first_not_of('\0'), number.size()));
}

} // namespace

CertIdentifier CertIdentifier::Read(ber::Reader& reader) {
    CertIdentifier id;
    if (reader.TryEnter(ber::kSequence)) {
        id.issuer = reader.ReadEncoded();
        id.serialNumber = reader.ReadPrimitive(ber::kInteger);
        reader.Leave();
    } else {
        id.subjectKeyId = reader.ReadString(ber::Context(0));
    }
    return id;
}

Bytes CertIdentifier::Encode(const Certificate& certificate) {
    return ber::Element(ber::kSequence,
                        certificate.IssuerDer() + ber::Element(ber::kInteger, certificate.SerialNumber()));
}

bool CertCorrespondsToIssuer(const Certificate& certificate, const CertIdentifier& id) {
    if (id.issuer.empty())
        return !id.subjectKeyId.empty() && id.subjectKeyId == certificate.SubjectKeyId();
    return Significant(id.serialNumber) == Significant(certificate.SerialNumber()) &&
           certificate.HasIssuerName(id.issuer);
}

} // namespace qx5
