/*
 * Describes a message's recipients in text, looking each identifier up in the given stores of the
 * certificate database.
 */
#include "security/certdb/cms_id_texts.h"

#include "foundation/text.h"
#include "security/certdb/cert_db.h"
#include "security/validation/cert_texts.h"

namespace qx5 {
namespace {

std::string IdsToString(const std::vector<CertIdentifier>& ids, TCertDBStores stores, std::string_view delimiter) {
    std::vector<std::string> texts;
    for (const CertIdentifier& id : ids) {
        const std::optional<Certificate> found = CertDB().LookupCertificate(id, stores);
        // A recipient without a stored certificate still gets an entry with its raw identifier, so
        // the text has as many entries as the message has recipients.
        texts.push_back(found ? CertToString(*found) : Format(Tr("<unknown> (%s)"), CertIDToString(id)));
    }
    return JoinStrings(texts, delimiter);
}

} // namespace

std::string CertIDToString(const CertIdentifier& id) {
    // An identifier holds either issuer and serial number or a subject key identifier; an empty
    // issuer marks the second form.
    if (id.issuer.empty())
        return Format("SubjectKeyIdentifier: \"%s\"", HexDump(id.subjectKeyId));
    return Format("Issuer: \"%s\", SN: \"%s\"", RDNToString(NameFromDer(id.issuer)), HexDump(id.serialNumber));
}

std::string DecryptorIDsToString(const TMessageDecryptor& decryptor, TCertDBStores stores, std::string_view delimiter) {
    return IdsToString(decryptor.RecipientIds(), stores, delimiter);
}

} // namespace qx5
