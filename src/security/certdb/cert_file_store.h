#pragma once

#include "platform/path.h"
#include "security/validation/trusted_cert_store.h"

namespace qx5 {

/// Certificates in a PKCS #7 bag. Every change is written at once, durably and for the owner only; when that fails it
/// throws, and the store stays as it was. The database's lock guards it.
class TCertFileStore : public TTrustedCertStore {
public:
    TCertFileStore(Path file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}

    std::string GetName() const override { return name_; }
    CertificateList Certificates() const override { return certificates_; }
    const Path& FileName() const { return file_; }
    /// By SHA-1 or MD5.
    std::optional<Certificate> Find(BytesView fingerprint) const {
        return FindByFingerprint(certificates_, fingerprint);
    }

    /// A missing file holds nothing; a damaged one throws.
    void LoadCertificates();
    /// A certificate that is there already only gains its key, if it had none.
    void Add(const Certificate& certificate);
    void Remove(BytesView sha1);
    void Save() { Replace(certificates_); }

protected:
    virtual CertificateList Decode(BytesView data) const;
    virtual Bytes Encode(const CertificateList& certificates) const;

private:
    void Replace(CertificateList certificates);

    const Path file_;
    const std::string name_;
    CertificateList certificates_;
};

/// The own certificates: PEM, with the private keys encrypted under the pass phrase of the settings.
class TCertOwnStore final : public TCertFileStore {
public:
    using TCertFileStore::TCertFileStore;

private:
    CertificateList Decode(BytesView data) const override;
    Bytes Encode(const CertificateList& certificates) const override;
};

} // namespace qx5
