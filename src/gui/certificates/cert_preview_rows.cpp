#include "gui/certificates/cert_preview_rows.h"

#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "security/validation/cert_texts.h"

#include <algorithm>
#include <map>

namespace qx5 {

namespace {

std::string AttributeName(const std::string& type) {
    static const std::pair<const char*, const char*> names[] = {
        {"CN", TrNoop("Common name")}, {"C", TrNoop("Country")},
        {"L", TrNoop("Locality")},     {"ST", TrNoop("State or province")},
        {"O", TrNoop("Organization")}, {"OU", TrNoop("Organization unit")},
        {"E", TrNoop("Email")},        {"DC", TrNoop("Domain component")},
    };
    for (const auto& [known, name] : names)
        if (type == known)
            return Tr(name);
    return Tr("Unknown field");
}

/// The names of the bits that a bit string sets, bit 0 first.
std::string SetBits(std::uint32_t bits, std::initializer_list<const char*> names) {
    std::string text;
    int bit = 0;
    for (const char* name : names)
        if (bits & (1u << bit++))
            text = AddSt(text, name, ", ");
    return text;
}

std::string KeyUsageText(const Certificate& certificate) {
    // RFC 5280 counts from the high bit of the first byte; KeyUsageBits gives them as 0x80 .. 0x01, 0x8000.
    const std::uint32_t bits = certificate.KeyUsageBits();
    std::uint32_t ordered = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (bits & (0x80u >> bit))
            ordered |= 1u << bit;
    if (bits & 0x8000u)
        ordered |= 1u << 8;
    return SetBits(ordered, {"Digital signature", "Non-repudation", "Key encipherment", "Data encipherment",
                             "Key agreement", "Certificate signing", "CRL signing", "Encipher only", "Decipher only"});
}

std::string ExtendedKeyUsageText(const Certificate& certificate) {
    static const std::pair<const char*, const char*> known[] = {
        {"1.3.6.1.5.5.7.3.1", "Server authentication"}, {"1.3.6.1.5.5.7.3.2", "Client authentication"},
        {"1.3.6.1.5.5.7.3.3", "Code signing"},          {"1.3.6.1.5.5.7.3.4", "Email protection"},
        {"1.3.6.1.5.5.7.3.8", "Time stamping"},
    };
    const std::vector<std::string> oids = certificate.ExtendedKeyUsageOids();
    std::string text;
    for (const auto& [oid, name] : known)
        if (std::find(oids.begin(), oids.end(), oid) != oids.end())
            text = AddSt(text, name, ", ");
    std::vector<std::string> custom;
    for (const std::string& oid : oids)
        if (std::none_of(std::begin(known), std::end(known), [&](const auto& entry) { return oid == entry.first; }))
            custom.push_back(oid);
    text = AddSt(text, "Custom Usage : " + std::to_string(custom.size()), ", ");
    for (const std::string& oid : custom)
        text = AddSt(text, HexDump(oid), ", ");
    return text;
}

std::string ReasonsText(std::uint32_t reasons) {
    return SetBits(reasons, {"Unspecified", "Key Compromise", "CA Compromise", "Affiliation Changed", "Superseded",
                             "Cessation Of Operation", "Certificate Hold", "Obsolete1", "Remove From CRL",
                             "Privilege Withdrawn", "AA Compromise"});
}

struct ExtensionText {
    std::string name;
    std::string value;
    std::vector<std::string> links;
};

std::string AccessText(const CertificateDetails& details) {
    std::string methods;
    for (const std::string& method : details.accessMethods)
        methods = AddSt(methods, method, ", ");
    return AddSt("Access Method=" + methods, GeneralNamesText(details.accessLocations, "Access Location."), "\n");
}

std::string AuthorityKeyText(const Certificate& certificate, const CertificateDetails& details) {
    std::string text;
    if (!details.authorityCertSerial.empty())
        text = "Authority Cert Serial=" + HexDump(details.authorityCertSerial);
    if (const Bytes id = certificate.AuthorityKeyId(); !id.empty())
        text = AddSt(text, "Key Identifier=" + HexDump(id), "\n");
    return AddSt(text, GeneralNamesText(details.authorityCertIssuer, "Authority Cert Issuer."), "\n");
}

/// The distribution points, and the addresses among them that the preview offers as links.
ExtensionText DistributionPointsText(const CertificateDetails& details) {
    ExtensionText result{"CRLDistributionPoints", "", {}};
    for (const DistributionPoint& point : details.distributionPoints) {
        result.value = AddSt(result.value, GeneralNamesText(point.crlIssuer, "CRL Issuer."), "\n");
        result.value = AddSt(result.value, GeneralNamesText(point.name, "Name."), "\n");
        if (point.reasons)
            result.value = AddSt(result.value, "Reason=" + ReasonsText(point.reasons), "\n");
        for (const GeneralName& name : point.name)
            if (name.kind == GeneralName::Kind::Uri)
                result.links.push_back(name.text);
    }
    return result;
}

std::string SubtreesText(const std::vector<CertificateDetails::Subtree>& trees) {
    std::string text;
    for (const CertificateDetails::Subtree& tree : trees) {
        text = AddSt(text, GeneralNamesText({tree.base}), "\n");
        text = AddSt(text, "Minimum=" + std::to_string(tree.minimum), "\n");
        if (tree.maximum)
            text = AddSt(text, "Maximum=" + std::to_string(*tree.maximum), "\n");
    }
    return text;
}

std::string NameConstraintsText(const CertificateDetails& details) {
    std::string text;
    if (!details.excludedSubtrees.empty())
        text = AddSt("Excluded : ", SubtreesText(details.excludedSubtrees), "\n");
    if (!details.permittedSubtrees.empty())
        text = AddSt(text, AddSt("Permitted : ", SubtreesText(details.permittedSubtrees), "\n"), "\n");
    return text;
}

std::string PolicyMappingsText(const CertificateDetails& details) {
    std::string issuers, subjects;
    for (const auto& [issuerPolicy, subjectPolicy] : details.policyMappings) {
        issuers = AddSt(issuers, HexDump(issuerPolicy), ", ");
        subjects = AddSt(subjects, HexDump(subjectPolicy), ", ");
    }
    return "Issuer Domain Policy=" + issuers + "\nSubject Domain Policy=" + subjects;
}

std::string PrivateKeyPeriodText(const CertificateDetails& details) {
    const auto moment = [](const std::optional<SystemTime>& time) {
        return time ? DateTimeToStr(DateTime::FromSystem(*time)) : std::string();
    };
    return "Not after=" + moment(details.privateKeyNotAfter) + "\nNot before=" + moment(details.privateKeyNotBefore);
}

ExtensionText Explain(const CertificateExtension& extension, const Certificate& certificate,
                      const CertificateDetails& details) {
    using Kind = ExtensionKind;
    switch (extension.kind) {
    case Kind::AuthorityInformationAccess: return {"AuthorityInformationAccess", AccessText(details)};
    case Kind::AuthorityKeyIdentifier: return {"AuthorityKeyIdentifier", AuthorityKeyText(certificate, details)};
    case Kind::BasicConstraints:
        return {"BasicConstraints", details.caPathLength ? "Subject Type=CA, Path length constraint=" +
                                                               std::to_string(*details.caPathLength)
                                                         : ""};
    case Kind::CertificatePolicies: return {"CertificatePolicies", ""};
    case Kind::CrlDistributionPoints: return DistributionPointsText(details);
    case Kind::ExtendedKeyUsage: return {"ExtendedKeyUsage", ExtendedKeyUsageText(certificate)};
    case Kind::IssuerAlternativeName: return {"IssuerAlternativeName", GeneralNamesText(details.issuerAltNames)};
    case Kind::KeyUsage: return {"KeyUsage", KeyUsageText(certificate)};
    case Kind::NameConstraints: return {"NameContraints", NameConstraintsText(details)};
    case Kind::NetscapeBaseUrl: return {"NetscapeBaseURL", extension.text};
    case Kind::NetscapeCaPolicy: return {"NetscapeCAPolicy", extension.text};
    case Kind::NetscapeCaRevokeUrl: return {"NetscapeCARevokeURL", extension.text};
    case Kind::NetscapeCertType:
        return {"NetscapeCertType",
                SetBits(details.netscapeCertType, {"SSL Client", "SSL Server", "S/MIME", "Object Signing", "SSL CA",
                                                   "S/MIME CA", "Object Signing CA"})};
    case Kind::NetscapeComment: return {"NetscapeComment", extension.text};
    case Kind::NetscapeRenewalUrl: return {"NetscapeRenewalURL", extension.text};
    case Kind::NetscapeRevokeUrl: return {"NetscapeRevokeURL", extension.text};
    case Kind::NetscapeServerName: return {"NetscapeServerName", extension.text};
    case Kind::PolicyConstraints:
        return {"PolicyContraints",
                "Require Explicit Policy=" + std::to_string(details.requireExplicitPolicy.value_or(0)) +
                    "\nInhibit Policy Mapping=" + std::to_string(details.inhibitPolicyMapping.value_or(0))};
    case Kind::PolicyMappings: return {"PolicyMappings", PolicyMappingsText(details)};
    case Kind::PrivateKeyUsagePeriod: return {"PrivateKeyUsagePeriod", PrivateKeyPeriodText(details)};
    case Kind::SubjectAlternativeName: return {"SubjectAlternativeName", GeneralNamesText(details.subjectAltNames)};
    case Kind::SubjectKeyIdentifier: return {"SubjectKeyIdentifier", HexDump(certificate.SubjectKeyId())};
    case Kind::Other: break;
    }
    return {extension.oid, ""};
}

/// The order in which the preview lists the extensions that it explains; the others follow.
int Rank(ExtensionKind kind) {
    return static_cast<int>(kind);
}

std::string Digits(BytesView bytes) {
    return bytes.find_first_not_of('\0') == BytesView::npos ? std::string() : ToHex(bytes);
}

std::string ShortDate(SystemTime time) {
    return DateToStr(DateTime::FromSystem(time));
}

} // namespace

std::string AddSt(const std::string& first, const std::string& second, const std::string& separator) {
    std::string joined = first.empty() ? second : second.empty() ? first : first + separator + second;
    for (std::size_t at; (at = joined.find("\n\n")) != std::string::npos;)
        joined.erase(at, 1);
    return joined;
}

std::string IssuedName(const DistinguishedName& name) {
    const std::string common = Trim(name.CommonName());
    return common.empty() ? Trim(name.Organization()) : common;
}

std::string AttributeLines(const DistinguishedName& name) {
    std::vector<std::string> lines;
    bool metCommonName = false;
    for (const DistinguishedName::Attribute& attribute : name.Attributes()) {
        std::string line = AttributeName(attribute.type) + " = " + attribute.value;
        if (attribute.type == "CN") {
            lines.insert(lines.begin(), std::move(line));
            metCommonName = true;
        } else if (attribute.type == "O" && !metCommonName) {
            lines.insert(lines.begin(), std::move(line));
        } else {
            lines.push_back(std::move(line));
        }
    }
    std::string text;
    for (const std::string& line : lines)
        text = AddSt(text, line, "\n");
    return text;
}

std::string GeneralNamesText(const GeneralNames& names, const std::string& prefix) {
    using Kind = GeneralName::Kind;
    std::map<std::string, std::string> byKind;
    const auto add = [&](const std::string& kind, const std::string& value) {
        std::string& line = byKind[kind];
        line = line.empty() ? value : line + ", " + value;
    };
    for (const GeneralName& name : names) {
        switch (name.kind) {
        case Kind::Rfc822: add("RFC822 Name", name.text); break;
        case Kind::Dns: add("DNS Name", name.text); break;
        case Kind::Uri: add("URI", name.text); break;
        case Kind::IpAddress: add("IP Address", name.text); break;
        case Kind::RegisteredId: add("Registered ID", HexDump(name.value)); break;
        case Kind::OtherName: add("Other Name", name.oid + "=" + HexDump(name.value)); break;
        case Kind::Directory: {
            std::string value;
            for (const auto& [oid, data] : name.directory)
                value = AddSt(value, oid + "=" + HexDump(data), ", ");
            add("Directory Name", value);
            break;
        }
        case Kind::EdiParty:
            add("EDI Party Name.Name Assigner", name.nameAssigner);
            add("EDI Party Name.Party Name", name.partyName);
            break;
        case Kind::Unknown: add("Unknown", "Unknown"); break;
        }
    }
    std::vector<std::string> lines;
    for (const auto& [kind, values] : byKind)
        lines.push_back(prefix + kind + "=" + values);
    std::sort(lines.begin(), lines.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, std::string_view(b)) < 0; });
    std::string text;
    for (const std::string& line : lines)
        text = AddSt(text, line, "\n");
    return text;
}

std::string SignatureAlgorithmText(const SignatureAlgorithm& algorithm) {
    if (algorithm.key.empty())
        return {};
    if (algorithm.digest.empty())
        return Format(Tr("%s digital signature"), algorithm.key);
    return Format(Tr("%s digital signature with %s digest"), algorithm.key, algorithm.digest);
}

bool IsOpenableLink(const std::string& link) {
    for (const char* scheme : {"http://", "https://", "ldap://"})
        if (StartsWithText(link, std::string_view(scheme)) && link.size() > std::string_view(scheme).size())
            return true;
    return false;
}

std::string LinkCaption(const std::string& link) {
    if (link.size() < 60)
        return link;
    std::string caption = link;
    caption.resize(57);
    caption.append(3, '.');
    return caption;
}

std::vector<PropertyRow> CertificateRows(const Certificate& certificate) {
    const CertificateDetails details = DetailsOf(certificate);
    std::vector<PropertyRow> rows;
    const auto add = [&rows](std::string name, std::string value, std::string detail = {}) {
        if (!Trim(value).empty() || !Trim(detail).empty())
            rows.push_back({std::move(name), std::move(value), std::move(detail), {}});
    };
    add(Tr("Version"), std::to_string(details.version + 1));
    add(Tr("Serial number"), HexDump(certificate.SerialNumber()));
    add(Tr("Issuer"), RDNToString(certificate.Issuer()), AttributeLines(certificate.Issuer()));
    add(Tr("Issuer unique ID"), HexDump(details.issuerUniqueId));
    add(Tr("Valid from"), ShortDate(certificate.NotBefore()));
    add(Tr("Valid until"), ShortDate(certificate.NotAfter()));
    add(Tr("Subject"), RDNToString(certificate.Subject()), AttributeLines(certificate.Subject()));
    add(Tr("Subject unique ID"), HexDump(details.subjectUniqueId));
    add(Tr("Size"), std::to_string(certificate.ToDer().size()) + " " + Tr("Byte"));
    add(Tr("Signature"), SignatureAlgorithmText(details.signatureAlgorithm), HexDump(details.signature));
    add(Tr("Self signed"), certificate.IsSelfSigned() ? "true" : "false");

    const PublicKeyDetails& key = details.publicKey;
    std::string keyDetail;
    for (const auto& [label, number] : key.parts)
        keyDetail = AddSt(keyDetail, label + " = " + HexDump(number), "\n");
    switch (key.type) {
    case PublicKeyDetails::Type::Rsa: add(Tr("Public key"), "RSA (" + std::to_string(key.bits) + ")", keyDetail); break;
    case PublicKeyDetails::Type::Dsa: add(Tr("Public key"), "DSA (" + std::to_string(key.bits) + ")", keyDetail); break;
    case PublicKeyDetails::Type::Dh: add(Tr("Public key"), "DH (" + std::to_string(key.bits) + ")", keyDetail); break;
    case PublicKeyDetails::Type::Other: break;
    }
    if (!certificate.Key())
        add(Tr("Private key"), Tr("Not available"));

    std::vector<const CertificateExtension*> extensions;
    for (const CertificateExtension& extension : details.extensions)
        extensions.push_back(&extension);
    std::stable_sort(extensions.begin(), extensions.end(),
                     [](const auto* a, const auto* b) { return Rank(a->kind) < Rank(b->kind); });
    for (const CertificateExtension* extension : extensions) {
        ExtensionText text = Explain(*extension, certificate, details);
        if (text.value.empty())
            text.value = HexDump(extension->value);
        rows.push_back({text.name, text.value, {}, std::move(text.links)});
    }

    add(Tr("MD5 fingerprint"), Digits(certificate.Md5()));
    // A partner compares this with what it has; so it is the digest of the whole certificate (RFC 5280's
    // encoding), as every other tool shows it, and not of the key.
    add(Tr("SHA1 fingerprint"), Digits(certificate.Sha1()));
    add(Tr("SHA256 fingerprint"), Digits(Hash(HashAlgorithm::Sha256, certificate.ToDer())));
    return rows;
}

} // namespace qx5
