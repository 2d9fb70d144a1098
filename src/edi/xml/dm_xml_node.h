#pragma once

#include "edi/model/node.h"
#include "platform/xml/xml.h"

namespace qx5 {

enum class TDMNodeType { dntNode, dntAttribute, dntSimpleContent };

/// An element, an attribute, or the text of an element that has attributes. It knows its declaration in the schema, and
/// keeps a cursor on its occurrences in the data document.
class TDMXMLNode final : public Node {
public:
    TDMXMLNode* Parent() const { return static_cast<TDMXMLNode*>(parent); }
    bool IsElement() const { return nodeType == TDMNodeType::dntNode; }
    /// The schema node that holds the mapping rule.
    XmlNode RuleHolder() const { return referrer ? referrer : xsdNode; }

    int Count() const { return static_cast<int>(occurrences_.size()); }
    /// -1 for none.
    int DataPointer() const { return dataPointer_; }
    /// The element of the current occurrence; for an attribute or a text, that of the parent.
    XmlNode CurrentDataNode() const;
    /// Makes the root stand for this document.
    void Bind(XmlNode documentNode);
    /// Selects an occurrence, the last when `index` lies beyond it, and the first of everything below. -1 selects none.
    void SetDataPointer(int index);
    /// Adds an element in the order of the schema, with the ancestors that it needs, whatever its limit.
    /// Gives its index, or -1.
    int AddData(std::string_view targetNS);

    TDMNodeType nodeType = TDMNodeType::dntNode;
    std::string tagName;
    std::string schemaLocation; ///< of the top element
    XmlNode xsdNode;
    XmlNode referrer;                 ///< the element whose "ref" led to `xsdNode`
    bool isAlternative = false;       ///< stands in an xs:choice
    std::vector<TDMXMLNode*> members; ///< fields and children together, attributes first

private:
    void FindOccurrences();
    XmlNode FirstLaterElement() const;

    std::vector<XmlNode> occurrences_; ///< below the parent's current one
    int dataPointer_ = -1;
};

} // namespace qx5
