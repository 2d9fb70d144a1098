#include "security/certdb/cms_id_texts.h"

#include "foundation/text.h"
#include "security/certdb/cert_db.h"
#include "security/validation/cert_texts.h"

namespace qx5 {
namespace {

std::string IdsToString(const std::vector<CertIdentifier>& ids, TCertDBStores stores, const CertificateList& carried,
                        std::string_view delimiter) {
    std::vector<std::string> texts;
    for (const CertIdentifier& id : ids) {
        const std::optional<FoundCertificate> found = CertDB().LookupCertificate(id, stores, carried);
        texts.push_back(found ? CertToString(found->certificate) : Format(Tr("<unknown> (%s)"), CertIDToString(id)));
    }
    return JoinStrings(texts, delimiter);
}

} // namespace

std::string CertIDToString(const CertIdentifier& id) {
    if (id.issuer.empty())
        return Format("SubjectKeyIdentifier: \"%s\"", HexDump(id.subjectKeyId));
    return Format("Issuer: \"%s\", SN: \"%s\"", RDNToString(NameFromDer(id.issuer)), HexDump(id.serialNumber));
}

std::string DecryptorIDsToString(const TMessageDecryptor& decryptor, TCertDBStores stores, std::string_view delimiter) {
    return IdsToString(decryptor.RecipientIds(), stores, {}, delimiter);
}

std::string VerifierIDsToString(const TMessageVerifier& verifier, TCertDBStores stores, std::string_view delimiter) {
    return IdsToString(verifier.SignerIds(), stores, verifier.Certificates(), delimiter);
}

} // namespace qx5
