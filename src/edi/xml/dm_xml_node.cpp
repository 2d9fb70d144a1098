/*
 * Keeps the cursors of the schema nodes in step with the data document. `SetDataPointer` and
 * `FindOccurrences` call each other down the tree, so that moving one cursor looks up everything
 * below it anew.
 */
#include "edi/xml/dm_xml_node.h"

#include "foundation/text.h"

#include <span>

namespace qx5 {

XmlNode TDMXMLNode::CurrentDataNode() const {
    return dataPointer_ < 0 ? XmlNode() : occurrences_[static_cast<std::size_t>(dataPointer_)];
}

void TDMXMLNode::Bind(XmlNode documentNode) {
    occurrences_ = {documentNode};
    SetDataPointer(0);
}

void TDMXMLNode::SetDataPointer(int index) {
    // Selecting the parent first also refills this node's occurrences, which the clamp below then
    // counts.
    if (index >= 0 && parent && Parent()->dataPointer_ < 0)
        Parent()->SetDataPointer(0);
    // Index 5 of 3 occurrences gives 2, and with none a node below the root gets -1. The root's
    // lower limit is 0, so it needs the occurrence that `Bind` gives it.
    dataPointer_ = std::clamp(index, parent ? -1 : 0, Count() - 1);
    for (TDMXMLNode* member : members)
        member->FindOccurrences();
}

void TDMXMLNode::FindOccurrences() {
    const XmlNode above = Parent()->CurrentDataNode();
    if (!above && occurrences_.empty())
        return; // nothing below has any either
    // Attributes and texts share the parent's element, and so have at most one occurrence.
    if (above && !IsElement())
        occurrences_ = {above};
    else
        occurrences_ = above.Elements(tagName);
    SetDataPointer(occurrences_.empty() ? -1 : 0);
}

int TDMXMLNode::AddData(std::string_view targetNS) {
    if (!parent || (Parent()->dataPointer_ < 0 && Parent()->AddData(targetNS) < 0))
        return -1;
    if (!IsElement()) {
        SetDataPointer(0);
        return 0;
    }
    const XmlNode above = Parent()->CurrentDataNode();
    const bool isTop = !parent->parent;
    if (isTop && (members.empty() || above.Child({})))
        return -1;
    const XmlNode element = above.AppendElementNs(tagName, targetNS);
    // The element was appended last; it moves in front of the siblings that the schema puts behind
    // it.
    if (const XmlNode later = FirstLaterElement())
        above.Insert(element, later);
    if (!schemaLocation.empty() && !targetNS.empty()) {
        element.DeclareNamespace("xsi", "http://www.w3.org/2001/XMLSchema-instance");
        element.SetAttribute("xsi:schemaLocation", Trim(targetNS) + ' ' + Trim(schemaLocation));
    }
    occurrences_.push_back(element);
    SetDataPointer(Count() - 1);
    return dataPointer_;
}

XmlNode TDMXMLNode::FirstLaterElement() const {
    for (const TDMXMLNode* sibling : std::span(Parent()->members).subspan(static_cast<std::size_t>(index) + 1))
        if (sibling->IsElement() && sibling->Count() > 0)
            return sibling->occurrences_.front();
    return {};
}

} // namespace qx5
