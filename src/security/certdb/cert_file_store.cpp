/*
 * Keeps a list of certificates in step with one file. A change is made on a copy, which Replace
 * encodes and writes before it takes the place of the list. The own store shares all of this and
 * differs only in Decode and Encode.
 */
#include "security/certdb/cert_file_store.h"

#include "common/settings/settings.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/pki/certificate_files.h"
#include "platform/pki/pki_error.h"
#include "security/validation/security_settings.h"

#include <algorithm>

namespace qx5 {

void TCertFileStore::LoadCertificates() try {
    const Bytes data = FileExists(file_) ? ReadFile(file_) : Bytes();
    // An empty file counts like a missing one. The list is assigned only after decoding, so an
    // error leaves the former certificates loaded.
    certificates_ = data.empty() ? CertificateList() : Decode(data);
} catch (const EPkiError& error) {
    throw EPkiError(Format("%s: %s", file_, error.what()));
}

void TCertFileStore::Add(const Certificate& certificate) {
    CertificateList changed = certificates_;
    const auto known = std::ranges::find(changed, certificate);
    if (known == changed.end())
        changed.push_back(certificate);
    else if (certificate.Key() && !known->Key())
        *known = certificate;
    else
        return;
    Replace(std::move(changed));
}

void TCertFileStore::Remove(BytesView sha1) {
    CertificateList changed = certificates_;
    // Without a match the file isn't rewritten.
    if (std::erase_if(changed, [&](const Certificate& certificate) { return certificate.Sha1() == sha1; }) > 0)
        Replace(std::move(changed));
}

CertificateList TCertFileStore::Decode(BytesView data) const {
    return ReadCertificates(data);
}

Bytes TCertFileStore::Encode(const CertificateList& certificates) const {
    return WriteCertificateBag(certificates);
}

void TCertFileStore::Replace(CertificateList certificates) {
    WriteFileDurably(file_, Encode(certificates), FileRights::OwnerOnly);
    certificates_ = std::move(certificates);
}

// The error type doesn't tell a wrong pass phrase from a damaged file, so both lead to the second
// attempt. If that fails too, its error is the one that LoadCertificates reports with the file
// name.
CertificateList TCertOwnStore::Decode(BytesView data) const try {
    return ReadCertificates(data, Settings().Get(kOwnPassphrase));
} catch (const EPkiError&) {
    // A file from before the pass phrase was set, such as one restored from a backup.
    return ReadCertificates(data, kOwnPassphrase.defaultValue);
}

Bytes TCertOwnStore::Encode(const CertificateList& certificates) const {
    return WritePem(certificates, Settings().Get(kOwnPassphrase));
}

} // namespace qx5
