#pragma once

#include "platform/pki/certificate.h"
#include "security/cms/ber_reader.h"

namespace qx5 {

/// How a CMS message names the certificate of a recipient or signer: by issuer and serial number, or by key identifier.
struct CertIdentifier {
    static CertIdentifier Read(ber::Reader& reader);
    /// The IssuerAndSerialNumber of `certificate`.
    static Bytes Encode(const Certificate& certificate);

    Bytes issuer; ///< an encoded name; empty when the key identifier is given
    Bytes serialNumber;
    Bytes subjectKeyId;
};

bool CertCorrespondsToIssuer(const Certificate& certificate, const CertIdentifier& id);

} // namespace qx5
