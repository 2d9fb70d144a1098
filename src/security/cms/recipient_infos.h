#pragma once

#include "security/cms/cert_identifier.h"
#include "security/cms/cms_syntax.h"

namespace qx5::cms {

/// The recipients of enveloped or authenticated data, each with the content key encrypted for it. Only key
/// transport (RFC 5652, 6.2.1) is understood; recipients of other kinds are passed over.
class RecipientInfos {
public:
    /// What `Open` found.
    struct Opened {
        CmsResult result;
        Bytes key;
        std::optional<Certificate> certificate;
    };

    /// Reads the SET.
    static RecipientInfos Read(ber::Reader& reader);

    std::vector<CertIdentifier> Ids() const;
    /// Decrypts the content key with the first certificate of `storage` that is a recipient and whose key fits.
    Opened Open(const CertificateList& storage) const;

private:
    struct Recipient {
        CertIdentifier id;
        AlgorithmIdentifier algorithm;
        Bytes encryptedKey;
    };

    static std::optional<Bytes> Decrypt(const Recipient& recipient, const PrivateKey& key);

    std::vector<Recipient> recipients_;
};

} // namespace qx5::cms
