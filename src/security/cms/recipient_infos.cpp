/*
 * Reads the recipients of a CMS message and recovers the content key with a certificate that the
 * caller holds. `Read` takes the whole SET off the reader once; `Ids` and `Open` then work on the
 * stored list and can be called in either order. `Open` leaves the decryption of a single entry to
 * `Decrypt`.
 */
#include "security/cms/recipient_infos.h"

#include "platform/pki/key_operations.h"

namespace qx5::cms {

RecipientInfos RecipientInfos::Read(ber::Reader& reader) {
    RecipientInfos infos;
    reader.Enter(ber::kSet);
    while (!reader.AtEnd()) {
        if (!reader.TryEnter(ber::kSequence)) {
            reader.Skip();
            continue;
        }
        CheckRoom(infos.recipients_.size());
        reader.ReadInteger();
        // Braces evaluate from left to right, so identifier, algorithm and key are read in their
        // order on the wire. Arguments in parentheses would not promise that.
        infos.recipients_.push_back({CertIdentifier::Read(reader), ReadAlgorithm(reader), reader.ReadString()});
        reader.Leave();
    }
    reader.Leave();
    return infos;
}

std::vector<CertIdentifier> RecipientInfos::Ids() const {
    std::vector<CertIdentifier> ids;
    for (const Recipient& recipient : recipients_)
        ids.push_back(recipient.id);
    return ids;
}

RecipientInfos::Opened RecipientInfos::Open(const CertificateList& storage) const {
    // Stays `NoCertificate` until a certificate matches a recipient. A match whose key fails
    // changes it, and the search goes on.
    CmsResult failure = CmsResult::NoCertificate;
    for (const Certificate& certificate : storage) {
        for (const Recipient& recipient : recipients_) {
            if (!certificate.Key() || !CertCorrespondsToIssuer(certificate, recipient.id))
                continue;
            if (std::optional<Bytes> key = Decrypt(recipient, *certificate.Key()))
                return {CmsResult::Ok, std::move(*key), certificate};
            failure = CmsResult::KeyDecryptionFailed;
        }
    }
    return {failure};
}

std::optional<Bytes> RecipientInfos::Decrypt(const Recipient& recipient, const PrivateKey& key) {
    if (recipient.algorithm.id != kRsaOaep)
        return DecryptKey(key, recipient.encryptedKey, std::nullopt);
    const std::optional<RsaDigests> digests = ReadRsaDigests(recipient.algorithm.parameters);
    if (!digests)
        return std::nullopt;
    return DecryptKey(key, recipient.encryptedKey, OaepParameters{digests->digest, digests->mask});
}

} // namespace qx5::cms
