/*
 * Reads and writes the names by which a message points to a certificate, and matches them against
 * a given one.
 */
#include "security/cms/cert_identifier.h"

namespace qx5 {

CertIdentifier CertIdentifier::Read(ber::Reader& reader) {
    CertIdentifier id;
    if (reader.TryEnter(ber::kSequence)) {
        id.issuer = reader.ReadEncoded();
        id.serialNumber = reader.ReadPrimitive(ber::kInteger);
        reader.Leave();
    } else {
        // Whatever is neither a SEQUENCE nor a string tagged [0] throws `EUnexpectedElement` here.
        id.subjectKeyId = reader.ReadString(ber::Context(0));
    }
    return id;
}

Bytes CertIdentifier::Encode(const Certificate& certificate) {
    return ber::Element(ber::kSequence,
                        certificate.IssuerDer() + ber::Element(ber::kInteger, certificate.SerialNumber()));
}

bool CertCorrespondsToIssuer(const Certificate& certificate, const CertIdentifier& id) {
    // A successful read leaves the issuer empty only in the key identifier form. Two empty key
    // identifiers do not count as a match.
    if (id.issuer.empty())
        return !id.subjectKeyId.empty() && id.subjectKeyId == certificate.SubjectKeyId();
    return certificate.HasSerialNumber(id.serialNumber) && certificate.HasIssuerName(id.issuer);
}

} // namespace qx5
