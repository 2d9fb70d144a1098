/*
 * Wraps an OpenSSL certificate request: parses and writes it as PEM, hashes it, reads its subject
 * and pairs it with a private key.
 */
#include "platform/pki/certificate_request.h"

#include "platform/pki/openssl_support.h"

#include <openssl/pem.h>

namespace qx5 {

using namespace openssl;

CertificateRequest CertificateRequest::FromPem(std::string_view pem) {
    char noPassPhrase[] = "";
    CertificateRequest result;
    // Check comes first, so the shared pointer only ever takes a request that was read. Copies
    // share it, and the last one frees it.
    result.request_.reset(Check(PEM_read_bio_X509_REQ(ReadBio(pem).get(), nullptr, nullptr, noPassPhrase),
                                "Unable to read the certificate request"),
                          X509_REQ_free);
    return result;
}

std::string CertificateRequest::ToPem() const {
    const Bio pem = WriteBio();
    Check(PEM_write_bio_X509_REQ(pem.get(), Native()), "Unable to write the certificate request");
    return Written(pem);
}

Bytes CertificateRequest::Fingerprint() const {
    // The hash covers the DER form, so line breaks or text around the PEM do not change it.
    return Hash(HashAlgorithm::Sha1, Encode(Native(), i2d_X509_REQ));
}

DistinguishedName CertificateRequest::Subject() const {
    return ToName(X509_REQ_get_subject_name(Native()));
}

CertificateRequest CertificateRequest::WithKey(const PrivateKey& key) const {
    // A mismatch throws before anything is copied. The key goes into the copy, and this object
    // stays as it was.
    Check(X509_REQ_check_private_key(Native(), key.Native()), "The private key does not belong to the request");
    CertificateRequest result = *this;
    result.key_ = key;
    return result;
}

} // namespace qx5
