/*
 * Reads a PDX file into a communication setup. The XML is parsed, its namespace and root are
 * checked, and `ReadSetup` then goes through header, station, session, connections, preferences,
 * sub-stations and certificates. Helpers report unusable content through `Reject`, whose exception
 * `LoadFromXML` turns into `ErrorText` and false. The setup is filled as the reading proceeds, so
 * a rejected file leaves it partly filled.
 */
#include "foundation/dates.h"

#include "common/errors/fault_report.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "partners/setup/comm_setup.h"
#include "partners/setup/comm_setup_names.h"
#include "platform/encoding.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "platform/xml/xml_parse_error.h"

namespace qx5 {
namespace {

using enum TCertUsage;

/// Ends the reading, with the text for `ErrorText`.
class ESetupRejected : public Exception {
public:
    using Exception::Exception;
};

// Being marked as not returning, it lets functions with a result end in a call to it.
template <typename... Args>
[[noreturn]] void Reject(const std::string& pattern, const Args&... args) {
    throw ESetupRejected(Format(pattern, args...));
}

std::string TextOf(XmlNode node, std::string_view xpath) {
    return node.SelectNode(xpath).Text();
}

XmlDocument Load(const Path& file) {
    const std::string pattern = Tr("Error loading PDX file: %s in line %d at %d");
    try {
        return XmlDocument::Parse(ReadFile(file));
    } catch (const EXmlParseError& error) {
        Reject(pattern, error.Reason(), error.Line(), error.Column());
    } catch (const EOSError& error) {
        // A file that cannot be read has no position, so the shared message gets 0 for line and
        // column.
        Reject(pattern, error.what(), 0, 0);
    }
}

XmlNode FindRoot(XmlDocument& document) {
    // XPath needs a prefix for names in a namespace, even where the file declares it as the
    // default one. The prefix "ocs" is ours and need not occur in the file.
    document.SetXPathNamespace("ocs", kCommSetupNamespace);
    // Asked before the root, so that a file with a wrong namespace gets that message and not the
    // one about a missing root.
    if (!document.SelectNode("//ocs:*"))
        Reject(Tr("Missing or wrong schema specification. Required namespace: \"%s\""), kCommSetupNamespace);
    const XmlNode root = document.SelectNode("//ocs:OftpCommunicationSetup");
    if (!root)
        Reject(Tr("Missing root element \"OftpCommunicationSetup\""));
    return root;
}

/// An xs:dateTime as local time. One without a zone is in UTC.
std::optional<DateTime> ParseXmlDateTime(std::string_view text) {
    constexpr std::string_view kPicture = "YYYY-MM-DDThh:mm:ss";
    // The length check guards the `substr` calls below, since the wildcards would also accept
    // shorter dates.
    if (!Like(text, "*-*-*T??:??:??*") || text.size() < kPicture.size())
        return std::nullopt;
    auto utc = StrToDateTimeFmt(kPicture, text.substr(0, kPicture.size()));
    std::string_view zone = text.substr(kPicture.size());
    // Drops fractions of a second: ".123Z" leaves "Z". With ".123" no other character is found,
    // and `min` turns that result into the length of the text, leaving nothing.
    if (zone.starts_with('.'))
        zone.remove_prefix(std::min(zone.find_first_not_of("0123456789", 1), zone.size()));
    if (utc && (Like(zone, "+??:??") || Like(zone, "-??:??"))) {
        // A zone east of UTC is ahead of it, so its offset is subtracted: 12:00:00+02:00 is
        // 10:00:00 UTC, and 12:00:00-02:00 is 14:00:00.
        const auto offset = StrToDateTimeFmt("hh:mm", zone.substr(1));
        if (!offset)
            return std::nullopt;
        *utc += zone.front() == '+' ? -offset->TimeOfDay() : offset->TimeOfDay();
    } else if (!zone.empty() && zone != "Z") {
        return std::nullopt;
    }
    return utc ? std::optional(DateTime::FromSystem(utc->ToSystemUtc())) : std::nullopt;
}

DateTime ReadDate(XmlNode root, std::string_view attribute, const std::string& complaint) {
    const auto text = root.Attribute(attribute);
    // A missing date is allowed and stays zero; one that is present but unreadable rejects the
    // file.
    if (!text)
        return {};
    const auto date = ParseXmlDateTime(Trim(*text));
    if (!date)
        Reject(complaint, *text);
    return *date;
}

void ReadHeader(XmlNode root, TOFTPCommSetup& setup) {
    setup.validFrom = ReadDate(root, "validfrom", Tr("Invalid validfrom value \"%s\""));
    setup.docDate = ReadDate(root, "docdate", Tr("Invalid docdate value \"%s\""));
    setup.docID = GetAttribute("docid", root);
    if (!HasAttribute(root, "version"))
        Reject(Tr("Missing \"version\" attribute in \"OftpCommunicationSetup\""));
    setup.version = GetAttribute("version", root);
    if (setup.version != "1" && setup.version != "1.1")
        Reject(Tr("Unsupported version \"%s\" in \"OftpCommunicationSetup\""), setup.version);
}

TStationInformation ReadInformation(XmlNode node) {
    TStationInformation information;
    // The fault is finished text. It is thrown directly, because `Reject` would take a "%" in it
    // for a placeholder.
    if (const std::string fault = information.FromXML(node, XmlNaming::Setup); !fault.empty())
        throw ESetupRejected(fault);
    return information;
}

void ReadCertificateRef(XmlNode parent, TStation& station, TCertUsage usage) {
    // A missing reference gives an empty name, for which the station adds nothing.
    station.AddCertificateReference(TextOf(parent, "ocs:CertificateRef"), usage);
}

char ToLevel(const std::string& text, const std::string& complaint) {
    // There is no level 3 among those accepted. One character is enough for the result, as the
    // accepted texts have just one.
    if (text != "1" && text != "2" && text != "4" && text != "5")
        Reject(complaint, text);
    return text.front();
}

// The session settings come into being with the first element that needs them. A file without such
// elements leaves `session` empty, which differs from one with default values.
void ReadSession(XmlNode node, TOFTPCommSetup& setup) {
    setup.odetteID = ToAnsi(TextOf(node, "ocs:OdetteIDCodeSSID"));
    if (const std::string text = TextOf(node, "ocs:Password"); !text.empty())
        setup.AddSession().password = ToAnsi(text);
    if (const std::string text = TextOf(node, "ocs:MinimumProtocolReleaseLevel"); !text.empty())
        setup.AddSession().minProtocol = ToLevel(text, Tr("Value \"%s\" not allowed as MinimumProtocolReleaseVersion"));
    if (const std::string text = TextOf(node, "ocs:MaximumProtocolReleaseLevel"); !text.empty())
        setup.AddSession().maxProtocol = ToLevel(text, Tr("Value \"%s\" not allowed as MaximumProtocolReleaseVersion"));
    if (const XmlNode authentication = node.SelectNode("ocs:SecureAuthentication")) {
        setup.AddSession().secureAuthentication = ReadUsage(authentication);
        // The reference goes to the main station, since the session belongs to the setup as a
        // whole.
        ReadCertificateRef(authentication, setup, cuOFTP2_Authentication);
    }
}

TTLSVersion ToTlsVersion(const std::string& text) {
    for (const auto& [version, name] : comm_setup::kTlsVersionNames)
        if (name == text)
            return version;
    Reject(Tr("Value \"%s\" not allowed as TLSVersion"), text);
}

/// Reads what both directions have.
TConnectionSettings& ReadConnection(XmlNode node, TOFTPCommSetup::Connections& connections,
                                    const std::string& complaint) {
    const std::string type = GetAttribute("type", node);
    if (type != "TCP" && type != "TLS")
        Reject(complaint, type);
    // There is one entry per type, so a second element of the same type and direction writes into
    // the first one's settings.
    TConnectionSettings& connection = connections[type == "TLS" ? TL3Type::l3tTLS : TL3Type::l3tTCPIP];
    if (type == "TLS") {
        // The listed versions replace those already in the settings. If the element lists none,
        // the set stays empty.
        connection.tlsVersions.clear();
        for (const XmlNode version : node.SelectNodes("ocs:TLSVersion"))
            connection.tlsVersions.insert(ToTlsVersion(Trim(version.Text())));
    }
    if (const XmlNode clientAuth = node.SelectNode("ocs:TLSClientAuth"))
        connection.tlsClientAuth = ReadUsage(clientAuth);
    return connection;
}

void ReadConnections(XmlNode root, TOFTPCommSetup& setup) {
    for (const XmlNode node : root.SelectNodes("ocs:InboundCommunicationSettings/ocs:InboundConnectionSettings")) {
        TConnectionSettings& connection =
            ReadConnection(node, setup.inboundConnections, Tr("Invalid InboundConnectionSettings type \"%s\""));
        connection.serverHost = Trim(TextOf(node, "ocs:ServerHost"));
        // A port that is missing or no number becomes 0 and does not reject the file.
        connection.port = StrToIntDef(Trim(TextOf(node, "ocs:ServerPort")), 0);
        ReadCertificateRef(node, setup, cuOFTP2_TLS);
    }
    for (const XmlNode node : root.SelectNodes("ocs:OutboundCommunicationSettings/ocs:OutboundConnectionSettings")) {
        TConnectionSettings& connection =
            ReadConnection(node, setup.outboundConnections, Tr("Invalid OutboundConnectionSettings type \"%s\""));
        connection.outboundIP = TextOf(node, "ocs:OutboundIP");
        // Here the reference lies inside "TLSClientAuth", while for inbound connections it is a
        // direct child of the settings.
        ReadCertificateRef(node.SelectNode("ocs:TLSClientAuth"), setup, cuOFTP2_TLS);
    }
}

void ReadPreferences(XmlNode parent, TStation& station) {
    if (const XmlNode node = parent.SelectNode("ocs:CipherSetting"))
        station.cipherSettings = TCipherSettings::FromXML(node);
    if (const XmlNode node = parent.SelectNode(kInboundFileSettings)) {
        station.inboundFiles = TFileSettings::FromXML(node);
        // A station uses its own key to decrypt files it receives and to sign the receipts for
        // them, so both certificates are named with the inbound settings. The one for signing
        // files goes with the outbound settings.
        ReadCertificateRef(node.SelectNode("ocs:FileEncryption"), station, cuOFTP2_FileEncrytion);
        ReadCertificateRef(node.SelectNode("ocs:EERPSignature"), station, cuOFTP2_EERPSigning);
    }
    if (const XmlNode node = parent.SelectNode(kOutboundFileSettings)) {
        station.outboundFiles = TFileSettings::FromXML(node);
        ReadCertificateRef(node.SelectNode("ocs:FileSignature"), station, cuOFTP2_FileSigning);
    }
}

void ReadSubStation(XmlNode node, TOFTPCommSetup& setup) {
    // Read before the station is added, so that faulty information does not leave an empty
    // sub-station behind.
    TStationInformation information = ReadInformation(node);
    TStation& station = setup.AddSubStation();
    station.stationInformation = std::move(information);
    station.odetteID = ToAnsi(TextOf(node, "ocs:OdetteIDCodeSFID"));
    ReadPreferences(node, station);
}

Certificate ToCertificate(XmlNode node, const std::string& name, const std::string& complaint) {
    try {
        // Text that is not Base64 is passed on as empty data, which leaves the complaint to
        // `FromDer`.
        return Certificate::FromDer(FromBase64(node.Text()).value_or(""));
    } catch (const Exception& error) {
        Reject(complaint, name, GradeTag(error), error.what());
    }
}

TPDXCertificateItem ReadCertificate(XmlNode node) {
    const std::string name = GetAttribute("name", node);
    const XmlNode encoded = node.SelectNode("ocs:X509Certificate");
    // A missing node and an empty one get different messages, and both are caught before the
    // decoding.
    if (!encoded)
        Reject(Tr("Missing X509Certificate node for certificate \"%s\""), name);
    if (IsBlank(encoded.Text()))
        Reject(Tr("Empty X509Certificate node for certificate \"%s\""), name);
    const Certificate cert = ToCertificate(encoded, name, Tr("Error loading certificate \"%s\": [%s] %s"));
    TPDXCertificateItem item{name, TextOf(node, "ocs:SubjectName"), cert};
    // An issuer that is listed twice is kept once. One that cannot be loaded rejects the whole
    // file, like the certificate itself.
    for (const XmlNode issuer : node.SelectNodes("ocs:X509CACertificate"))
        item.AddCACert(ToCertificate(issuer, name, Tr("Error loading CA certificate for \"%s\": [%s] %s")));
    return item;
}

void ReadSetup(XmlNode root, TOFTPCommSetup& setup) {
    ReadHeader(root, setup);
    const XmlNode information = root.SelectNode("ocs:StationInformation");
    // Of the sections under the root, this is the one whose absence is rejected here.
    if (!information)
        Reject(Tr("Missing mandatory node \"StationInformation\""));
    setup.stationInformation = ReadInformation(information);
    ReadSession(root.SelectNode("ocs:SessionSettings"), setup);
    ReadConnections(root, setup);
    ReadPreferences(root, setup);
    for (const XmlNode node : root.SelectNodes("ocs:SubStations/ocs:SubStationInformation"))
        ReadSubStation(node, setup);
    for (const XmlNode node : root.SelectNodes("ocs:Certificates/ocs:Certificate"))
        setup.certificates.push_back(ReadCertificate(node));
}

} // namespace

bool TOFTPCommSetup::LoadFromXML(const Path& file) {
    // Nothing else is cleared. Sub-stations and certificates are appended to what the setup holds,
    // so a fresh object is needed for the content of one file.
    errorText_.clear();
    try {
        XmlDocument document = Load(file);
        ReadSetup(FindRoot(document), *this);
        return true;
    } catch (const ESetupRejected& error) {
        errorText_ = error.what();
        return false;
    }
}

} // namespace qx5
