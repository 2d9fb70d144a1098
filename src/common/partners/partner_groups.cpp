/*
 * Reads and writes the list of partner groups as an XML file in which each group is one element,
 * with its key code and name as attributes.
 */
#include "common/partners/partner_groups.h"

#include "foundation/xml_helpers.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr std::string_view kRootElement = "partnergroups";
constexpr std::string_view kGroupElement = "group";

} // namespace

std::vector<PartnerGroup> ReadPartnerGroups(const Path& file) {
    if (!FileExists(file))
        return {};
    const XmlDocument document = XmlDocument::LoadFile(file);
    // Without this check a well-formed file of another kind could pass for a list without groups,
    // and the next save would replace it.
    if (document.Root().Name() != kRootElement)
        throw EXmlError(Format(TrCommon("Unexpected root element \"%s\"."), document.Root().Name()));
    std::vector<PartnerGroup> groups;
    for (const XmlNode group : document.Root().Elements(kGroupElement))
        groups.push_back({GetAttribute("key", group), GetAttribute("name", group)});
    return groups;
}

void WritePartnerGroups(const Path& file, const std::vector<PartnerGroup>& groups) {
    XmlDocument document;
    const XmlNode root = document.CreateRoot(kRootElement);
    for (const PartnerGroup& group : groups) {
        const XmlNode element = root.AppendElement(kGroupElement);
        element.SetAttribute("key", group.keyCode);
        element.SetAttribute("name", group.name);
    }
    SaveXMLFormatted(document, file);
}

} // namespace qx5
