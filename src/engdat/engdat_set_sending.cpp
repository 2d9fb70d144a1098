/*
 * Reads and writes the settings of one send job in an XML document that it shares with its
 * creator. The base class accessors pass a fragment and a segment, and FullPath turns them into an
 * XPath below the partner element. Changes show at once to everyone who holds the document.
 */
#include "engdat/engdat_set_sending.h"

#include "foundation/xml_helpers.h"

namespace qx5 {
namespace {

std::string KeyOf(const XmlDocument& document, std::string_view keyCode) {
    return keyCode.empty() ? document.Root().Attribute("key").value_or("") : std::string(keyCode);
}

} // namespace

// The document must not be null. The key is read from it before the pointer is moved, since the
// base class is initialized ahead of the members.
TEngDatSetSending::TEngDatSetSending(std::shared_ptr<XmlDocument> document, std::string_view keyCode,
                                     TEngDatVersion version)
    : TEngDatSetAbstract(KeyOf(*document, keyCode), version), iXMLData(std::move(document)),
      cVersion(VersionDigit(version)) {
    Initialize();
}

std::string TEngDatSetSending::FullPath(std::string_view fragment, TSegmentType segment) const {
    // With cVersion '3', an empty fragment and SDEType the result is
    // /partner/engdat[@version='3']/sde/contact1.
    const std::string engdat = std::string("/engdat[@version='") + cVersion + "']";
    switch (segment) {
    case TSegmentType::EngFileType: return "/partner" + engdat + std::string(fragment);
    case TSegmentType::EnhancedType: return "/partner/engenhanced" + std::string(fragment);
    case TSegmentType::SDEType: return "/partner" + engdat + "/sde/contact1" + std::string(fragment);
    case TSegmentType::RDEType: return "/partner" + engdat + "/rde/contact1" + std::string(fragment);
    }
    return {};
}

std::string TEngDatSetSending::ReadString(std::string_view fragment, TSegmentType segment) {
    return iXMLData->SelectNode(FullPath(fragment, segment)).Text();
}

void TEngDatSetSending::WriteString(std::string_view value, std::string_view fragment, TSegmentType segment) {
    const std::string path = FullPath(fragment, segment);
    // Clearing looks the element up instead of forcing the path, so an empty value leaves no new
    // elements behind.
    if (!value.empty())
        ForceXPathAndSetValue(path, iXMLData->Node(), value);
    else if (const XmlNode existing = iXMLData->SelectNode(path))
        existing.SetText("");
}

void TEngDatSetSending::UpdateFields() {
    // File descriptions are not loaded here; GetEFC points its accessor at one when it is asked
    // for.
    SDE().updateFields();
    RDE().updateFields();
    Enhanced().updateFields();
}

} // namespace qx5
