#pragma once

#include "platform/pki/certificate.h"

namespace qx5 {

/// The certificates in a file of any usual kind: PEM, DER, a PKCS #7 bag (DER or PEM) or PKCS #12. A private key in
/// the file comes with its certificate. Throws `EPkiError` when the data is none of these or a key does not open.
CertificateList ReadCertificates(BytesView data, std::string_view passPhrase = {});

/// PEM text: each certificate, followed by its private key encrypted under `passPhrase`.
std::string WritePem(const CertificateList& certificates, std::string_view passPhrase);

/// A PKCS #12 file in DER: the certificate with its private key, both under `passPhrase` (AES-256 and a
/// MAC). Throws `EPkiError` when the certificate has no key.
Bytes WritePkcs12(const Certificate& certificate, std::string_view passPhrase);

/// A PKCS #7 certificate bag in DER. It holds no keys.
Bytes WriteCertificateBag(const CertificateList& certificates);

/// The issuers that the system trusts: its CA folder, or those that SSL_CERT_DIR names.
CertificateList SystemCertificates();

} // namespace qx5
