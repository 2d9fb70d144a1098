/*
 * Converts cipher and file settings between their structs and the setup XML, and builds file
 * settings from the global preferences. Each feature is an element whose attribute "usage" says
 * how far it is wanted; `ReadUsage` and `AppendUsage` are the two ends of that, and the setup
 * writer uses them too. A usage text that can't be converted ends in an exception, while an
 * unknown cipher name falls back to a suite.
 */
#include "partners/setup/station_settings.h"

#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "partners/setup/station_information.h"
#include "platform/format.h"

namespace qx5 {
namespace {

// Pairs each element with the field that it fills. Reading and writing both walk this table, so a
// row added here takes effect in both, and the rows' order is the order of the elements written.
constexpr std::pair<std::string_view, TOFTPUsageCode TFileSettings::*> kFeatures[] = {
    {"ocs:FileSignature", &TFileSettings::sign},
    {"ocs:FileEncryption", &TFileSettings::encrypt},
    {"ocs:FileCompression", &TFileSettings::compress},
    {"ocs:EERPSignature", &TFileSettings::signEERP}};

// The preferences are stored as the same words that the XML attribute uses, so one conversion
// serves both.
TOFTPUsageCode Preference(const Setting<std::string>& setting) {
    return XMLStrToOFTP2Usage(Settings().Get(setting));
}

TOFTP2CipherSuite ReadSuite(XmlNode node) {
    return StringToOFTP2Chiper(Trim(node.Text()));
}

} // namespace

TOFTPUsageCode ReadUsage(XmlNode node) {
    return XMLStrToOFTP2Usage(GetAttribute("usage", node));
}

XmlNode AppendUsage(XmlNode parent, std::string_view name, TOFTPUsageCode usage) {
    const XmlNode node = parent.AppendElement(name);
    node.SetAttribute("usage", OFTPUsageToXMLStr(usage));
    return node;
}

TCipherSettings TCipherSettings::FromXML(XmlNode node) {
    TCipherSettings settings{ReadSuite(node.SelectNode("ocs:PrimaryCipher"))};
    // The alternates form a set: one that is listed twice counts once, and their order in the
    // document is not kept.
    for (const XmlNode alternate : node.SelectNodes("ocs:AlternateCipher"))
        settings.alternateCiphers.Insert(ReadSuite(alternate));
    return settings;
}

void TCipherSettings::ToXML(XmlNode parent) const {
    const XmlNode node = parent.AppendElement("ocs:CipherSetting");
    node.AppendTextElement("ocs:PrimaryCipher", OFTP2CipherToString(primaryCipher));
    // Walks the suites by number, so the enumerators must run without gaps from 1 to
    // `ocsAES_SHA3_512`; one added after that needs a new bound here. The primary suite is not
    // repeated: with primary 2 and alternates 1 and 2, only suite 1 is written as an alternate.
    for (int number = 1; number <= static_cast<int>(TOFTP2CipherSuite::ocsAES_SHA3_512); ++number) {
        const auto suite = static_cast<TOFTP2CipherSuite>(number);
        if (suite != primaryCipher && alternateCiphers.Contains(suite))
            node.AppendTextElement("ocs:AlternateCipher", OFTP2CipherToString(suite));
    }
}

TFileSettings TFileSettings::FromXML(XmlNode node) {
    TFileSettings settings;
    for (const auto& [name, field] : kFeatures) {
        const XmlNode feature = node.SelectNode(name);
        // All four features are mandatory. The settings are built in a local, so a caller never
        // gets a half-filled result.
        if (!feature)
            throw EConvertError(Format(Tr("Missing mandatory node \"%s\""), Tail(name, ":")));
        settings.*field = ReadUsage(feature);
    }
    return settings;
}

TFileSettings TFileSettings::InboundFromGlobal() {
    // The values are matched to the fields by position: sign, encrypt, compress, signEERP. All
    // have the same type, so a swap here or in the struct would compile without a word.
    return {Preference(kPDXSignedInbound), Preference(kPDXEncryptedInbound), Preference(kPDXCompressedInbound),
            Preference(kPDXSignedEERPsInbound)};
}

TFileSettings TFileSettings::OutboundFromGlobal() {
    return {Preference(kPDXSignedOutbound), Preference(kPDXEncryptedOutbound), Preference(kPDXCompressedOutbound),
            Preference(kPDXSignedEERPsOutbound)};
}

XmlNode TFileSettings::ToXML(XmlNode parent, std::string_view elementName) const {
    const XmlNode node = parent.AppendElementNs(elementName, kCommSetupNamespace);
    for (const auto& [name, field] : kFeatures)
        AppendUsage(node, name, this->*field);
    return node;
}

// Compression needs no certificate and is left out: settings that allow nothing but compression
// give false.
bool TFileSettings::AllowsSecurity() const {
    using enum TOFTPUsageCode;
    return encrypt != ouForbidden || sign != ouForbidden || signEERP != ouForbidden;
}

} // namespace qx5
