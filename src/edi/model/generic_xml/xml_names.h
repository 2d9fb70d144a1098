#pragma once

#include "edi/model/data_model.h"

#include <unordered_map>

namespace qx5 {

/// Where the namespaces of our own XML vocabularies start.
inline constexpr std::string_view kSchemaNamespaceBase = "http://schemas.velmora.example/qx5/";
/// What the namespace of every document in the generic XML form starts with.
std::string GenericNamespacePrefix();

/// The name of the root element, before `SanitizeNodeName`, for messages of this structure file.
std::string GetBaseElement(const TMsgInfos& info);
/// The namespace of all elements; it tells the message class and type.
std::string GetNamespaceURI(const TMsgInfos& info);
/// An XML name of ASCII letters, digits and "_".
std::string SanitizeNodeName(AnsiView name);

/// A node with the name of its elements.
struct NamedNode {
    Node* node;
    std::string name;
    bool hasLaterTwin = false; ///< a later sibling has the same name, so only their order tells them apart
};

/// The element names of a model's nodes, worked out once for each node.
class XmlNames {
public:
    explicit XmlNames(IDataModel& model) : model_(model) {}

    std::span<const NamedNode> Fields(Node* node) { return Of(node).fields; }
    std::span<const NamedNode> Children(Node* node) { return Of(node).children; }

private:
    struct Members {
        std::vector<NamedNode> fields;
        std::vector<NamedNode> children;
    };

    const Members& Of(Node* node);
    std::vector<NamedNode> Name(std::span<Node* const> siblings);

    IDataModel& model_;
    std::unordered_map<const Node*, Members> members_;
};

} // namespace qx5
