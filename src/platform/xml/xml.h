#pragma once

#include "platform/error.h"
#include "platform/path.h"
#include "platform/stream.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace qx5 {

/// Text that is not well-formed XML, an invalid name or XPath, or a change to a node that does not exist.
class EXmlError : public Exception {
public:
    using Exception::Exception;
};

enum class XmlNodeType { None, Document, Element, Attribute, Text, CData, Comment, ProcessingInstruction, Other };

/// A handle on a node of an XmlDocument, or on nothing. It stays valid while its document lives, even when the node
/// is removed. Reading from an empty handle gives empty results; changing it throws. All text is UTF-8; characters
/// that XML cannot hold are stored as U+FFFD.
class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(_xmlNode* node) : node_(node) {}

    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }

    XmlNodeType Type() const;
    bool IsElement() const { return Type() == XmlNodeType::Element; }
    /// The name with its prefix; "#text", "#comment" and so on for nodes without a name.
    std::string Name() const;
    std::string LocalName() const;
    std::string Prefix() const;
    std::string NamespaceUri() const;
    int Line() const;

    /// The text of the node and all its descendants, untrimmed.
    std::string Text() const;
    /// Replaces the node's content.
    void SetText(std::string_view text) const;

    XmlNode Parent() const;
    XmlNode FirstChild() const;
    XmlNode LastChild() const;
    XmlNode NextSibling() const;
    /// All child nodes, text and comments included.
    std::vector<XmlNode> Children() const;
    /// The child elements: all, or those of a name. A name without a prefix matches in any namespace.
    std::vector<XmlNode> Elements(std::string_view name = {}) const;
    /// The first of Elements(name).
    XmlNode Child(std::string_view name) const;

    std::optional<std::string> Attribute(std::string_view name) const;
    std::vector<XmlNode> Attributes() const;
    /// "xmlns" and "xmlns:prefix" declare a namespace.
    void SetAttribute(std::string_view name, std::string_view value) const;
    void RemoveAttribute(std::string_view name) const;
    /// Declares a namespace on this element; an empty prefix means the default namespace.
    void DeclareNamespace(std::string_view prefix, std::string_view uri) const;

    /// Appends an element in the namespace that its prefix, or the default namespace, has here.
    XmlNode AppendElement(std::string_view name) const;
    /// Appends an element in the given namespace, which is declared where needed.
    XmlNode AppendElementNs(std::string_view name, std::string_view namespaceUri) const;
    XmlNode AppendTextElement(std::string_view name, std::string_view text) const;
    XmlNode AppendText(std::string_view text) const;
    /// A CDATA section; its text must not hold "]]>".
    XmlNode AppendCData(std::string_view text) const;
    XmlNode AppendProcessingInstruction(std::string_view target, std::string_view data) const;
    /// Appends a deep copy of a node of any document.
    XmlNode AppendCopy(XmlNode source) const;
    /// Moves a node of the same document here, in front of `before` or else to the end.
    XmlNode Insert(XmlNode child, XmlNode before = XmlNode(nullptr)) const;
    /// Takes the node out of the tree.
    void Remove() const;

    /// XPath 1.0 from this node, with the prefixes of XmlDocument::SetXPathNamespace and of the root element.
    /// Values from outside go into an expression through XPathLiteral.
    std::vector<XmlNode> SelectNodes(std::string_view xpath) const;
    XmlNode SelectNode(std::string_view xpath) const;
    /// The string value of any XPath expression.
    std::string Evaluate(std::string_view xpath) const;

    /// The node as markup, without a declaration.
    std::string ToXml() const;

    /// For the wrappers of libraries that work on the same tree.
    _xmlNode* Native() const { return node_; }

private:
    _xmlNode* node_ = nullptr;
};

struct XmlParseOptions {
    bool keepBlanks = false;     ///< keep the white space between elements, as signatures need it
    bool ignoreEncoding = false; ///< the text is UTF-8 whatever its declaration says
    /// Asked for each element as it opens, attributes and ancestors in place. Where it gives a sink, the element's
    /// text goes there in pieces as it is read, and never into the tree: so a document can carry more data than
    /// memory holds. With it set, the document is parsed block by block as it is read.
    std::function<Sink*(const XmlNode& element)> divertText;
};

struct XmlWriteOptions {
    bool indent = false; ///< one element a line, tabs, CR LF
    bool declaration = true;
    bool byteOrderMark = false; ///< UTF-8 only
    std::optional<bool> standalone = std::nullopt;
    std::string encoding = "UTF-8"; ///< or one with a byte a character
};

/// An XML tree in memory. Parsing loads nothing from outside, expands only plain-text entities, and bounds the nesting.
/// Several threads may read a document; changing it needs a lock.
class XmlDocument {
public:
    XmlDocument();
    /// Takes over a tree that another wrapper made.
    explicit XmlDocument(_xmlDoc* adopted);
    ~XmlDocument();
    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;

    /// These throw EXmlError with line and reason.
    static XmlDocument Parse(BytesView bytes, const XmlParseOptions& options = {});
    static XmlDocument Load(Source& source, const XmlParseOptions& options = {});
    static XmlDocument LoadFile(const Path& file, const XmlParseOptions& options = {});

    XmlDocument Clone() const;

    /// The document node, parent of the root element.
    XmlNode Node() const;
    XmlNode Root() const;
    XmlNode CreateRoot(std::string_view name, std::string_view namespaceUri = {});
    /// The encoding named by the parsed declaration, if any.
    std::string DeclaredEncoding() const;

    void SetXPathNamespace(std::string_view prefix, std::string_view uri);
    std::vector<XmlNode> SelectNodes(std::string_view xpath) const { return Node().SelectNodes(xpath); }
    XmlNode SelectNode(std::string_view xpath) const { return Node().SelectNode(xpath); }

    void Save(Sink& sink, const XmlWriteOptions& options = {}) const;
    Bytes ToXml(const XmlWriteOptions& options = {}) const;

    _xmlDoc* Native() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// `text` as an XPath string expression, whatever quotes it holds.
std::string XPathLiteral(std::string_view text);

} // namespace qx5
