/*
 * Turns the certificate database into an XML tree and back, with a reader and a writer for each
 * level: the lists of items, the references in an item, and their attributes. Reading walks down
 * from the root and throws at the first name, number, time or digest that it can't parse, so a
 * caller gets the whole contents or none. Writing uses the same element and attribute names, so a
 * change on one side needs its counterpart on the other.
 */
#include "security/certdb/cert_db_file.h"

#include "foundation/dates.h"
#include "foundation/xml_helpers.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>
#include <charconv>

namespace qx5 {
namespace {

constexpr std::string_view kTimeFormat = "YYYY-MM-DD hh:mm:ss";
// In both tables the position of a name is the numeric value of its enumerator: "request" at index
// 2 is read as the value 2, and writing looks up index 2 again. Reordering names would change the
// meaning of existing files, and a new enumerator needs its entry here before a reference can
// carry it.
constexpr std::string_view kTypeNames[] = {"certificate", "default", "request"};
constexpr std::string_view kStoreNames[] = {"own", "partner", "userca", "defaultca", "tsl", "none"};

[[noreturn]] void FailAt(XmlNode node, std::string_view attribute) {
    throw Exception(Format(Tr("Invalid value of \"%s\" in line %d."), attribute, node.Line()));
}

template <typename Enum, std::size_t N>
Enum ReadName(XmlNode node, std::string_view attribute, const std::string_view (&names)[N]) {
    // The comparison is exact, including letter case: "partner" among the store names is found at
    // index 1, while "Partner" is not found and throws.
    const auto found = std::ranges::find(names, GetAttribute(attribute, node));
    if (found == std::end(names))
        FailAt(node, attribute);
    return static_cast<Enum>(found - names);
}

int ReadNumber(XmlNode node, std::string_view attribute) {
    // An absent attribute counts as 0, whereas one that is present but empty fails to parse and
    // throws.
    const std::string text = node.Attribute(attribute).value_or("0");
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops without an error at the first character that doesn't belong to the number,
    // so the end is checked too: "12x" would otherwise pass as 12. A value too large for an int
    // comes back as an error.
    if (error != std::errc() || end != text.data() + text.size())
        FailAt(node, attribute);
    return number;
}

DateTime ReadTime(XmlNode node, std::string_view attribute) {
    const std::string text = GetAttribute(attribute, node);
    // Empty text gives a default DateTime without going through the parser; any other text has to
    // fit the format.
    const std::optional<DateTime> time = text.empty() ? DateTime() : StrToDateTimeFmt(kTimeFormat, text);
    if (!time)
        FailAt(node, attribute);
    return *time;
}

Bytes ReadDigest(XmlNode node) {
    const std::optional<Bytes> digest = FromHex(GetAttribute("sha1", node));
    if (!digest)
        FailAt(node, "sha1");
    return *digest;
}

TCertReference ReadReference(XmlNode node) {
    // The two usage sets are stored as decimal bit masks, so a value of 5 sets bits 0 and 2, and
    // an absent attribute gives an empty set.
    return {.type = ReadName<TCertRefType>(node, "type", kTypeNames),
            .store = ReadName<TCertDBStore>(node, "store", kStoreNames),
            .digest = ReadDigest(node),
            .issuer = node.Child("issuer").Text(),
            .subject = node.Child("subject").Text(),
            .keyUsages = TCertRefKeyUsageSet::FromBits(static_cast<std::uint32_t>(ReadNumber(node, "keyusages"))),
            .usages = TCertUsageSet::FromBits(static_cast<std::uint32_t>(ReadNumber(node, "usages"))),
            .validFrom = ReadTime(node, "validfrom"),
            .validTo = ReadTime(node, "validto"),
            .useFrom = ReadTime(node, "usefrom"),
            .replaceInProgress = ReadNumber(node, "replacing") != 0};
}

void ReadItems(XmlNode parent, TCertItemList& items) {
    for (const XmlNode node : parent.Elements("item")) {
        TCertItem item{GetAttribute("name", node), ReadNumber(node, "client")};
        for (const XmlNode reference : node.Elements("ref"))
            item.refs.push_back(ReadReference(reference));
        // A second item with the same name and client index makes this throw, so a file with such
        // duplicates is refused as a whole instead of one item winning silently.
        items.AddCertItem(std::move(item));
    }
}

void WriteTime(XmlNode node, std::string_view attribute, DateTime time) {
    if (!time.IsZero())
        SetAttribute(node, attribute, DateTimeToStrFmt(kTimeFormat, time));
}

void WriteReference(XmlNode node, const TCertReference& reference) {
    SetAttribute(node, "type", kTypeNames[static_cast<int>(reference.type)]);
    SetAttribute(node, "store", kStoreNames[static_cast<int>(reference.store)]);
    SetAttribute(node, "sha1", ToLowerHex(reference.digest));
    SetAttribute(node, "usages", reference.usages.Bits(), 0);
    SetAttribute(node, "keyusages", reference.keyUsages.Bits(), 0);
    WriteTime(node, "validfrom", reference.validFrom);
    WriteTime(node, "validto", reference.validTo);
    WriteTime(node, "usefrom", reference.useFrom);
    SetAttribute(node, "replacing", reference.replaceInProgress ? 1 : 0, 0);
    node.AppendTextElement("subject", reference.subject);
    node.AppendTextElement("issuer", reference.issuer);
}

void WriteItems(XmlNode parent, const TCertItemList& items) {
    for (const TCertItem& item : items) {
        const XmlNode node = parent.AppendElement("item");
        SetAttribute(node, "name", item.name);
        SetAttribute(node, "client", item.mandantIdx, 0);
        for (const TCertReference& reference : item.refs)
            WriteReference(node.AppendElement("ref"), reference);
    }
}

} // namespace

CertDBContents ReadCertDBFile(const Path& file) {
    CertDBContents contents;
    if (!FileExists(file))
        return contents;
    const XmlDocument document = XmlDocument::LoadFile(file);
    const XmlNode root = document.Root();
    if (root.Name() != "certdb")
        throw Exception(Format(Tr("\"%s\" is no certificate database."), file));
    ReadItems(root.Child("own"), contents.ownItems);
    // The subscript makes a partner's list on first use, so two elements with the same key code
    // fill one list, and an item that occurs in both throws.
    for (const XmlNode partner : root.Elements("partner"))
        ReadItems(partner, contents.partnerItems[GetAttribute("keycode", partner)]);
    for (const XmlNode request : root.Elements("request"))
        contents.requests.push_back({ReadDigest(request), request.Child("pem").Text(), request.Child("key").Text()});
    return contents;
}

// The document is complete in memory before the disk is touched. Partners come out sorted by key
// code, because the map is ordered; items, references and requests keep the order of their lists.
void WriteCertDBFile(const Path& file, const CertDBContents& contents) {
    XmlDocument document;
    const XmlNode root = document.CreateRoot("certdb");
    WriteItems(root.AppendElement("own"), contents.ownItems);
    for (const auto& [keyCode, items] : contents.partnerItems) {
        const XmlNode partner = root.AppendElement("partner");
        SetAttribute(partner, "keycode", keyCode);
        WriteItems(partner, items);
    }
    for (const TCertRequest& request : contents.requests) {
        const XmlNode node = root.AppendElement("request");
        SetAttribute(node, "sha1", ToLowerHex(request.fingerPrint));
        node.AppendTextElement("pem", request.pem);
        node.AppendTextElement("key", request.keyData);
    }
    // The folder must exist before the file can be created in it. The document includes the key
    // data of the requests, hence the owner-only rights.
    ForceDirectories(file.parent_path());
    SaveXMLFormatted(document, file, false, FileRights::OwnerOnly);
}

} // namespace qx5
