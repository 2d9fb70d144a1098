/*
 * Describes certificates as text, finds stored partner certificates from such text, and handles
 * both directions of an exchange. Incoming, a file is read, validated, matched against its
 * description and handed to the certificate store. Outgoing, `PrepareOwnCerts` fills `pending_`
 * and `SendAllCerts` empties it, so the second call needs the first. `DescriptionToCertificate`
 * reads the format that `CertificatePropertiesToString` writes, so a change to one has to be made
 * in both.
 */
#include "oftp/security/cert_exchange.h"

#include "foundation/text.h"
#include "partners/mandant_manager.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/pki/certificate_files.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_paths.h"
#include "security/validation/certificate_validity.h"

#include <array>

namespace qx5 {
namespace {

using enum TCertUsage;

// The position decides the command: index 0 becomes the enum value 1, index 3 becomes 4. Entries
// can't be reordered without changing `TFileLineCertCmd` to match.
constexpr std::array<std::string_view, 4> kReservedNames = {"ODETTE_CERTIFICATE_REQUEST", "ODETTE_CERTIFICATE_DELIVER",
                                                            "ODETTE_CERTIFICATE_REPLACE", "OFTP_COMMUNICATION_SETUP"};

/// The description's limit: it travels in the 999 bytes of the SFID description.
constexpr std::size_t kDescriptionLimit = 999;

constexpr std::string_view kServerAuth = "1.3.6.1.5.5.7.3.1";
constexpr std::string_view kClientAuth = "1.3.6.1.5.5.7.3.2";
/// The extended usages that are named first, in this order.
constexpr std::array<std::string_view, 9> kKnownUsages = {
    kServerAuth,         kClientAuth,         "1.3.6.1.5.5.7.3.3",      "1.3.6.1.5.5.7.3.4",
    "1.3.6.1.5.5.7.3.8", "1.3.6.1.5.5.7.3.9", "1.3.6.1.4.1.311.20.2.2", "1.3.6.1.5.2.3.4",
    "1.3.6.1.5.2.3.5"};

// Two upper-case digits per byte, high half first. The cast matters where `char` is signed: a byte
// such as 0xA5 would otherwise be negative and index outside the table.
std::string Hex(BytesView bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char byte : bytes) {
        text += kDigits[static_cast<unsigned char>(byte) >> 4];
        text += kDigits[static_cast<unsigned char>(byte) & 0x0F];
    }
    return text;
}

// Writes the low byte first and adds a second byte only for bit 0x8000: 0xA0 gives "A0", 0x80A0
// gives "A080".
std::string KeyUsageText(std::uint32_t bits) {
    std::string text = Format("%02X", bits & 0xFF);
    if (bits & 0x8000)
        text += "80";
    return text;
}

// Known usages come out in table order, whatever their order in the certificate; the rest follow
// in the certificate's own order.
std::string ExtendedUsageText(const Certificate& certificate) {
    const std::vector<std::string> oids = certificate.ExtendedKeyUsageOids();
    std::vector<std::string> ordered;
    for (const std::string_view known : kKnownUsages)
        if (std::ranges::find(oids, known) != oids.end())
            ordered.emplace_back(known);
    for (const std::string& oid : oids)
        if (std::ranges::find(kKnownUsages, oid) == kKnownUsages.end())
            ordered.push_back(oid);
    return JoinStrings(ordered, std::string_view(","));
}

// Only the first certificate counts when the file holds several. Read and parse failures come back
// as text in `error`, so the caller can refuse the file in the normal way.
std::optional<Certificate> ReadReceived(const Path& file, std::string& error) {
    try {
        const CertificateList read = ReadCertificates(ReadFile(file));
        if (!read.empty())
            return read.front();
        error = Tr("The file holds no certificate.");
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    return std::nullopt;
}

} // namespace

TFileLineCertCmd TAutomaticCertExchange::CommandOf(std::string_view virtualName) {
    const std::string trimmed = Trim(std::string(virtualName));
    for (std::size_t index = 0; index < kReservedNames.size(); ++index)
        if (trimmed == kReservedNames[index])
            return static_cast<TFileLineCertCmd>(index + 1);
    return TFileLineCertCmd::ignore;
}

std::string TAutomaticCertExchange::CertificatePropertiesToString(const Certificate& certificate) {
    std::string text = "I=" + ToBase64(certificate.Issuer().ToString()) + "\nN=" + Hex(certificate.SerialNumber()) +
                       "\nA=" + Hex(certificate.AuthorityKeyId()) + "\nB=" + KeyUsageText(certificate.KeyUsageBits());
    // Each optional part is measured together with its prefix before it is added. If the usages
    // don't fit, the subject is left out too. With 700 characters so far, 250 of usages make 950
    // and go in; 60 more for the subject would make 1010 and stay out.
    const std::string extended = "\nE=" + ExtendedUsageText(certificate);
    if (text.size() + extended.size() >= kDescriptionLimit)
        return text;
    text += extended;
    const std::string subject = "\nS=" + ToBase64(certificate.Subject().ToString());
    if (text.size() + subject.size() < kDescriptionLimit)
        text += subject;
    return text;
}

std::optional<Certificate> TAutomaticCertExchange::DescriptionToCertificate(std::string_view keyCode,
                                                                            std::string_view description) {
    std::map<std::string, std::string> values;
    std::size_t lines = 0;
    for (const std::string& line : SplitStrings(std::string(description), '\n')) {
        ++lines;
        // Splits at the first "=", so the padding at the end of a Base64 value stays in the value.
        // Lines without one are still counted, and a repeated key keeps its last value.
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = TrimRight(line.substr(equals + 1));
    }
    PartnerCertQuery query;
    if (lines >= 2) {
        // `values[key]` adds a missing key with an empty value, which is why the presence of S and
        // E is tested before either is read. Text that can't be decoded counts as empty.
        auto name = [&](const std::string& key) {
            return DistinguishedName::Parse(FromBase64(values[key]).value_or(Bytes()));
        };
        query.issuer = name("I");
        if (values.contains("S"))
            query.subject = name("S");
        query.serialNumber = FromHex(values["N"]).value_or(Bytes());
        query.authorityKeyId = FromHex(values["A"]).value_or(Bytes());
        const Bytes usage = FromHex(values["B"]).value_or(Bytes());
        // Only the first usage byte is looked at. "A0" holds 0x80 and 0x20 and so asks for both
        // digital signature and key encipherment; either bit of 0x30 is enough for the latter.
        const unsigned first = usage.empty() ? 0 : static_cast<unsigned char>(usage[0]);
        using enum TCertRefKeyUsage;
        if (first & 0x80)
            query.keyUsages.Insert(ckuDigitalSignature);
        if (first & 0x30)
            query.keyUsages.Insert(ckuKeyEncipherment);
        // An E line makes the query test extended usages even when its list names neither of the
        // two usages handled here.
        query.testExtendedKeyUsages = values.contains("E");
        if (query.testExtendedKeyUsages) {
            const std::vector<std::string> oids = SplitStrings(values["E"], ',');
            if (std::ranges::find(oids, kServerAuth) != oids.end())
                query.keyUsages.Insert(ckuServerAuthentication);
            if (std::ranges::find(oids, kClientAuth) != oids.end())
                query.keyUsages.Insert(ckuClientAuthentication);
        }
    }
    return CertDB().FindPartnerCert(keyCode, query);
}

bool TAutomaticCertExchange::Refuse(std::string log, std::string nerp) {
    lastError_ = std::move(log);
    oftpError_ = std::move(nerp);
    return false;
}

bool TAutomaticCertExchange::ValidateReceivedCert(const Path& file, TFileLineCertCmd command,
                                                  std::string_view description, std::string_view keyCode,
                                                  std::string_view partnerName) {
    lastError_.clear();
    oftpError_.clear();
    std::string readError;
    const std::optional<Certificate> received = ReadReceived(file, readError);
    if (!received)
        return Refuse(Format(Tr("Error reading certificate from \"%s\": %s"), file.filename(), readError),
                      "Certificate rejected. Internal error accessing certificate.");
    const TCertificateValidity validity = CertDB().Trust().Validate(*received);
    using enum TValidityDetail;
    // A certificate whose sole flaw is a start date in the future is accepted, so a partner can
    // deliver it before it takes effect. A further reason in the set breaks the equality and leads
    // to refusal.
    const bool onlyNotYetValid =
        validity.detail == cvInvalid && validity.reasons == TValidityReasons{TValidityReason::vrNotYetValid};
    if (validity.detail == cvSelfSigned)
        return Refuse(Tr("Recevied certificate is a self signed certificate. Automatic certificate exchange of self "
                         "signed certificates is not allowed."),
                      "Certificate rejected. Self signed certificate not allowed.");
    if (validity.detail != cvOk && !onlyNotYetValid)
        return Refuse(Format(Tr("Received certificate could not be validated: %s"), ValidityToString(validity)),
                      "Certificate rejected. Certificate could not be validated.");

    bool stored = false;
    try {
        const bool replace = command == TFileLineCertCmd::certReplace;
        std::optional<Certificate> named;
        if (!Trim(std::string(description)).empty())
            named = DescriptionToCertificate(keyCode, description);
        // An empty `named` has two meanings that must be told apart: no description at all, which
        // is allowed, and a description that finds nothing, which is refused before the store is
        // changed.
        if (!Trim(std::string(description)).empty() && !named) {
            stored = false;
        } else if (replace) {
            // Without a description, the received certificate itself serves as the reference for
            // what to replace.
            stored = CertDB().ReplacePartnerCert(keyCode, *received, named.value_or(*received));
        } else {
            // A plain new certificate is stored whether or not it meets a reference.
            const bool met = CertDB().AddPartnerCert(keyCode, {}, {}, named, *received);
            stored = met || !named;
        }
    } catch (const std::exception&) {
        stored = false;
    }
    if (!stored)
        return Refuse(Format(Tr("Received certificate (subject \"%s\", issuer \"%s\") for partner \"%s\" rejected. "
                                "The certificate is valid, but no matching reference was found. Please check the "
                                "partners security settings."),
                             received->Subject().ToString(), received->Issuer().ToString(), partnerName),
                      "Certificate rejected. Certificate doesn't match exchanged parameters.");
    try {
        MoveFileReplacing(file, file.parent_path() / FilenameFromCert(*received));
    } catch (const std::exception&) {
        // The certificate is stored; only its copy keeps the received name.
    }
    return true;
}

bool TAutomaticCertExchange::PrepareOwnCerts(int mandSSID, AnsiView ownSFID, AnsiView partnerSFID) {
    // Two own identities are involved: `mandSSID` selects the authentication certificates, while
    // the index of `ownSFID` selects those for files and receipts. An unknown ID gives index 0.
    const int sfidIdx = MandantManager().FindID(ownSFID).value_or(0);
    TCertRefList found = CertDB().GetAllOwnActiveOFTP2Certs({cuOFTP2_Authentication}, mandSSID);
    for (TCertReference& reference :
         CertDB().GetAllOwnActiveOFTP2Certs({cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning}, sfidIdx))
        found.push_back(std::move(reference));
    for (TCertReference& reference : found)
        pending_.push_back({std::move(reference), ToUtf8(ownSFID), ToUtf8(partnerSFID)});
    // Moving from the elements doesn't change their number, so the test still holds here.
    return !found.empty();
}

std::vector<std::unique_ptr<TFileLine>> TAutomaticCertExchange::SendAllCerts() {
    std::vector<std::unique_ptr<TFileLine>> files;
    // The queue is emptied before the work starts, so a second call sends nothing twice. A
    // certificate that is no longer found is dropped, not tried again.
    for (const Pending& pending : std::exchange(pending_, {})) {
        const std::optional<Certificate> certificate = CertDB().GetCert(pending.reference, false);
        if (!certificate)
            continue;
        const Path file = OwnCertPath() / FilenameFromCert(*certificate);
        WriteFileDurably(file, certificate->ToDer());
        auto line = std::make_unique<TFileLineCert>(TFileLineCertType::ownCert, 0, file, TFileLineCertCmd::certDeliver);
        line->SetSFID(pending.partnerSFID);
        line->SetOwnSFID(pending.ownSFID);
        files.push_back(std::move(line));
    }
    return files;
}

} // namespace qx5
