/*
 * Writes a communication setup to an XML file in the Odette "ocs" schema. `SaveToXML` settles the
 * form and the dates, builds the root and hands it to one helper per section; each helper appends
 * to it, so the order of the calls is the order of the elements. The setup is itself a station,
 * which lets the same file-settings and certificate helpers serve it and a sub-station.
 * Certificate references carry names that the station supplies by usage, while the certificates
 * themselves go at the end of the document.
 */
#include "foundation/dates.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "partners/setup/comm_setup.h"
#include "partners/setup/comm_setup_names.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/guid.h"

namespace qx5 {
namespace {

using enum TCertUsage;

constexpr std::string_view kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// The format ends in "Z", so local time has to be turned into UTC first. For example, 14:00 in a
// zone two hours ahead of UTC becomes 12:00:00Z.
std::string UtcText(DateTime local) {
    return DateTimeToStrFmt("YYYY-MM-DDThh:mm:ssZ", DateTime::FromSystemUtc(local.ToSystem()));
}

// A level of 0 means "not stated" and gives an empty string. Without the test the text would hold
// a NUL character, which XML does not allow.
std::string LevelText(char level) {
    return level ? std::string(1, level) : std::string();
}

XmlNode WriteRoot(XmlDocument& document, const TOFTPCommSetup& setup) {
    const XmlNode root = document.CreateRoot("ocs:OftpCommunicationSetup", kCommSetupNamespace);
    root.DeclareNamespace("xsi", kSchemaInstanceNamespace);
    // `xsi:schemaLocation` takes pairs of namespace and schema file, separated by a blank; hence
    // the blank before the file name.
    root.SetAttribute("xsi:schemaLocation", std::string(kCommSetupNamespace) + " OftpCommunicationSetup-1p1.xsd");
    root.SetAttribute("version", "1.1");
    const std::string braced = Guid::New().ToString();
    // Cuts off the first and last character, the braces: a GUID of 38 characters with them leaves
    // 36. Each call makes a new one, so saving the same setup twice gives two different document
    // ids.
    root.SetAttribute("docid", braced.substr(1, braced.size() - 2));
    root.SetAttribute("docdate", UtcText(setup.docDate));
    root.SetAttribute("validfrom", UtcText(setup.validFrom));
    return root;
}

// Appends nothing when the station has no certificate for this usage, so callers need not check
// beforehand.
void WriteCertificateRef(XmlNode parent, const TStation& station, TCertUsage usage) {
    if (const auto name = station.FindCertName(usage))
        parent.AppendTextElement("ocs:CertificateRef", *name);
}

/// A feature names its certificate unless it is forbidden.
void WriteFeatureCertificate(XmlNode feature, const TStation& station, TCertUsage usage) {
    // The usage is read back from the element's attribute, so `AppendUsage` must have written it
    // before this is called.
    if (ReadUsage(feature) != TOFTPUsageCode::ouForbidden)
        WriteCertificateRef(feature, station, usage);
}

// Makes the part that both directions share. TLS versions come out in the order of
// `kTlsVersionNames`, and a TCP connection gets none even if its settings list some. The caller
// adds the rest to the node returned.
XmlNode WriteConnection(XmlNode list, std::string_view name, bool isTls, const TConnectionSettings& connection) {
    const XmlNode node = list.AppendElement(name);
    node.SetAttribute("type", isTls ? "TLS" : "TCP");
    for (const auto& [version, text] : comm_setup::kTlsVersionNames)
        if (isTls && connection.tlsVersions.contains(version))
            node.AppendTextElement("ocs:TLSVersion", text);
    return node;
}

void WriteInboundConnections(XmlNode root, const TOFTPCommSetup& setup) {
    if (setup.inboundConnections.empty())
        return;
    const XmlNode list = root.AppendElement("ocs:InboundCommunicationSettings");
    for (const auto& [type, connection] : setup.inboundConnections) {
        const bool isTls = type == TL3Type::l3tTLS;
        const XmlNode node = WriteConnection(list, "ocs:InboundConnectionSettings", isTls, connection);
        node.AppendTextElement("ocs:ServerHost", connection.serverHost);
        node.AppendTextElement("ocs:ServerPort", std::to_string(connection.port));
        if (isTls) {
            WriteCertificateRef(node, setup, cuOFTP2_TLS);
            AppendUsage(node, "ocs:TLSClientAuth", connection.tlsClientAuth);
        }
    }
}

void WriteOutboundConnections(XmlNode root, const TOFTPCommSetup& setup) {
    if (setup.outboundConnections.empty())
        return;
    const XmlNode list = root.AppendElement("ocs:OutboundCommunicationSettings");
    for (const auto& [type, connection] : setup.outboundConnections) {
        const bool isTls = type == TL3Type::l3tTLS;
        // All that a TCP entry could state here is its IP, so without one it is left out. A TLS
        // entry is still worth writing, as it also carries versions and client authentication.
        if (!isTls && connection.outboundIP.empty())
            continue;
        const XmlNode node = WriteConnection(list, "ocs:OutboundConnectionSettings", isTls, connection);
        if (!connection.outboundIP.empty())
            node.AppendTextElement("ocs:OutboundIP", connection.outboundIP);
        // `AppendUsage` returns the new element, so the reference goes inside `ocs:TLSClientAuth`.
        // For inbound connections it goes directly under the connection instead.
        if (isTls)
            WriteCertificateRef(AppendUsage(node, "ocs:TLSClientAuth", connection.tlsClientAuth), setup, cuOFTP2_TLS);
    }
}

void WriteSession(XmlNode root, const TOFTPCommSetup& setup, bool minimal) {
    const XmlNode node = root.AppendElement("ocs:SessionSettings");
    node.AppendTextElement("ocs:OdetteIDCodeSSID", ToUtf8(Trim(setup.odetteID)));
    // The identification code is written in both forms, so it has to come before this return.
    // Levels, password and authentication need stated session settings and the full form.
    if (!setup.session || minimal)
        return;
    node.AppendTextElement("ocs:MinimumProtocolReleaseLevel", LevelText(setup.session->minProtocol));
    node.AppendTextElement("ocs:MaximumProtocolReleaseLevel", LevelText(setup.session->maxProtocol));
    node.AppendTextElement("ocs:Password", ToUtf8(setup.session->password));
    WriteFeatureCertificate(AppendUsage(node, "ocs:SecureAuthentication", setup.session->secureAuthentication), setup,
                            cuOFTP2_Authentication);
}

// Each direction is optional and is left out when the station doesn't state it. Outbound settings
// name the certificate for signing files, inbound ones those for file encryption and for signing
// EERPs. `TFileSettings::ToXML` writes all four features, forbidden ones too, so the children
// looked up here exist.
void WriteFileSettings(XmlNode parent, const TStation& station) {
    if (station.outboundFiles) {
        const XmlNode node = station.outboundFiles->ToXML(parent, kOutboundFileSettings);
        WriteFeatureCertificate(node.Child("FileSignature"), station, cuOFTP2_FileSigning);
    }
    if (station.inboundFiles) {
        const XmlNode node = station.inboundFiles->ToXML(parent, kInboundFileSettings);
        WriteFeatureCertificate(node.Child("FileEncryption"), station, cuOFTP2_FileEncrytion);
        WriteFeatureCertificate(node.Child("EERPSignature"), station, cuOFTP2_EERPSigning);
    }
}

void WriteSubStation(XmlNode root, const TStation& station) {
    const XmlNode node = root.AppendElement("ocs:SubStations").AppendElement("ocs:SubStationInformation");
    node.AppendTextElement("ocs:Name", station.stationInformation.stationName);
    node.AppendTextElement("ocs:OdetteIDCodeSFID", ToUtf8(Trim(station.odetteID)));
    WriteFileSettings(node, station);
    // Of the station information, a sub-station gets only name and contacts, which is also all
    // that `TStationInformation::FromXML` takes from such an element.
    station.stationInformation.ContactsToXML(node, XmlNaming::Setup);
}

// Unlike the connection lists, `ocs:Certificates` is written even when there are no items. DER is
// binary, so it is put in Base64 to fit into XML text. The issuers follow their certificate within
// the same element.
void WriteCertificates(XmlNode root, const std::vector<TPDXCertificateItem>& items) {
    const XmlNode list = root.AppendElement("ocs:Certificates");
    for (const TPDXCertificateItem& item : items) {
        const XmlNode node = list.AppendElement("ocs:Certificate");
        node.SetAttribute("name", item.name);
        node.AppendTextElement("ocs:SubjectName", item.subject);
        node.AppendTextElement("ocs:X509Certificate", ToBase64(item.cert.ToDer()));
        for (const Certificate& issuer : item.caCerts)
            node.AppendTextElement("ocs:X509CACertificate", ToBase64(issuer.ToDer()));
    }
}

} // namespace

void TOFTPCommSetup::SaveToXML(const Path& file, bool minimal) {
    // The minimal form leaves out the station's own file settings and relies on a sub-station to
    // state some. Without sub-stations the request is therefore ignored and the full form is
    // written.
    minimal = minimal && !subStations.empty();
    // Missing dates are filled in on the object itself and stay there, so a later save repeats
    // them. `docDate` has to be settled first because `validFrom` falls back to it.
    if (docDate.IsZero())
        docDate = Now();
    if (validFrom.IsZero())
        validFrom = docDate;

    XmlDocument document;
    const XmlNode root = WriteRoot(document, *this);
    stationInformation.ToXML(root, XmlNaming::Setup, minimal);
    if (!minimal) {
        WriteInboundConnections(root, *this);
        WriteOutboundConnections(root, *this);
        if (cipherSettings)
            cipherSettings->ToXML(root);
    }
    WriteSession(root, *this, minimal);
    if (!minimal)
        WriteFileSettings(root, *this);
    if (!subStations.empty())
        WriteSubStation(root, subStations.front());
    WriteCertificates(root, certificates);
    // The document can hold the session password in readable form, so the file is restricted to
    // its owner.
    SaveXMLFormatted(document, file, false, FileRights::OwnerOnly);
}

} // namespace qx5
