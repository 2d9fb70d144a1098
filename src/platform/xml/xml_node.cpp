/*
 * Reads, changes, searches and prints a libxml2 tree through XmlNode, a handle around a node
 * pointer. Reading through an empty handle gives an empty result, while adding to one throws. The
 * Append methods make a node and pass it to LinkNew; Remove frees nothing but moves the node to
 * its document's detached set, from which Insert can take it back through Link. Names are checked
 * by CheckedName and text is cleaned by Storable before they reach the library. Searches meet in
 * RunXPath, which borrows one XPath context per thread and must leave no pointers in it.
 */
#include "platform/xml/xml.h"

#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/xml/xml_internal.h"
#include "platform/xml/xml_text.h"

#include <libxml/chvalid.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>

namespace qx5 {

using namespace xml_internal;

namespace {

struct QName {
    std::string prefix;
    std::string local;
};

QName CheckedName(std::string_view name) {
    const std::string text(name);
    // The library reads up to the first NUL, so a name with a NUL inside would be judged by its
    // beginning alone. That is why NUL is looked for separately.
    if (text.find('\0') != std::string::npos || xmlValidateQName(Chars(text), 0) != 0)
        throw EXmlError(Format("\"%s\" is not a valid XML name", text));
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return {"", text};
    // The validation admits at most one colon, with a name on both sides: "xs:element" gives "xs"
    // and "element".
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// The library marks the default namespace by a null prefix, not by an empty one.
const xmlChar* CharsOrNull(const std::string& text) {
    return text.empty() ? nullptr : Chars(text);
}

/// Without this, one control character in a value would make the whole file unreadable.
std::string Storable(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        // Goes in as the number of bytes available, at most the four of the longest UTF-8
        // sequence, and comes back as the number used.
        int length = static_cast<int>(std::min<std::size_t>(text.size(), 4));
        const int code = xmlGetUTF8Char(reinterpret_cast<const unsigned char*>(text.data()), &length);
        // The fewest bytes that can encode this character. The bytes C0 AF stand for 0x2F in two
        // bytes where one is enough, so they count as invalid.
        const int shortest = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // A failed decoding gives a negative code, and a NUL gives 0; both fail the first test.
        // xmlIsCharQ then rejects what XML does not admit, such as the control character 0x01.
        const bool valid = code > 0 && xmlIsCharQ(code) && length == shortest;
        // A failed decoding may report no length. At least one byte is always consumed, or the
        // loop would not end.
        const auto used = static_cast<std::size_t>(std::max(length, 1));
        // An invalid sequence becomes U+FFFD, which takes three bytes, so the result can be longer
        // than the input.
        result += valid ? text.substr(0, used) : "\xEF\xBF\xBD";
        text.remove_prefix(used);
    }
    return result;
}

xmlNode* Existing(xmlNode* node) {
    if (!node)
        throw EXmlError("XML node does not exist");
    return node;
}

xmlNode* ExistingElement(xmlNode* node) {
    if (Existing(node)->type != XML_ELEMENT_NODE)
        throw EXmlError("XML node is not an element");
    return node;
}

bool HasNamespace(const xmlNode* node) {
    // The type is tested before ns is read, because the pointer may really be an xmlDoc, which has
    // other fields in that place.
    return node && (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns;
}

bool HasChildren(const xmlNode* node) {
    // An attribute counts as having no children, although the library keeps its value in child
    // nodes of its own.
    return node && (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE);
}

bool HasQualifiedName(const xmlNode* node, std::string_view name) {
    // Without a namespace prefix the stored name is the whole name, and no string has to be built.
    // This also covers an element whose prefix is not declared yet, since NewElement then stores
    // "p:x" as the name.
    if (!node->ns || !node->ns->prefix)
        return View(node->name) == name;
    return XmlNode(const_cast<xmlNode*>(node)).Name() == name;
}

bool IsElementNamed(const xmlNode* node, std::string_view name) {
    // An empty name accepts any element. Otherwise the local name is enough whatever the prefix:
    // both "x" and "p:x" find an element p:x.
    return node->type == XML_ELEMENT_NODE && (name.empty() || View(node->name) == name || HasQualifiedName(node, name));
}

xmlNode* FindAttribute(const xmlNode* element, std::string_view name) {
    if (!element || element->type != XML_ELEMENT_NODE)
        return nullptr;
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        // Stricter than the search for elements: an attribute p:type is found as "p:type", not as
        // "type".
        if (auto* node = reinterpret_cast<xmlNode*>(attribute); HasQualifiedName(node, name))
            return node;
    }
    return nullptr;
}

/// The prefix that an attribute name declares, if it is a namespace declaration.
std::optional<std::string_view> DeclaredPrefix(std::string_view name) {
    if (name == "xmlns")
        return "";
    // "xmlns:a" declares the prefix "a"; the 6 is the length of "xmlns:".
    if (name.starts_with("xmlns:"))
        return name.substr(6);
    return std::nullopt;
}

xmlNs* FindDeclaration(const xmlNode* element, std::string_view prefix) {
    for (xmlNs* ns = element->nsDef; ns; ns = ns->next) {
        // The default declaration has a null prefix, which View turns into the empty string, so an
        // empty prefix finds it.
        if (View(ns->prefix) == prefix)
            return ns;
    }
    return nullptr;
}

xmlNode* Kept(xmlNode* node) {
    if (!node)
        throw EXmlError("XML node could not be created");
    // The set now owns the node: the document's State frees it at the end, unless Link takes it
    // out before.
    DataOf(node).detached.insert(node);
    return node;
}

void CheckPlace(const xmlNode* parent, const xmlNode* child) {
    if (!HasChildren(parent) || child->type == XML_ATTRIBUTE_NODE || child->type == XML_DOCUMENT_NODE)
        throw EXmlError("XML node cannot be inserted here");
    if (parent->type == XML_DOCUMENT_NODE && child->type == XML_ELEMENT_NODE) {
        // The root itself passes, so that it can be moved among the document's other children.
        if (const xmlNode* root = xmlDocGetRootElement(parent->doc); root && root != child)
            throw EXmlError("documentElement already exists");
    }
}

// Expects a child that is linked nowhere. With before set it goes in front of that node, which
// must be a child of parent; with null it goes to the end.
void LinkLast(xmlNode* parent, xmlNode* child, xmlNode* before) {
    child->parent = parent;
    child->next = before;
    // Where a neighbour is missing, the parent's own first or last pointer is set in its place.
    child->prev = before ? before->prev : parent->last;
    (child->prev ? child->prev->next : parent->children) = child;
    (before ? before->prev : parent->last) = child;
}

/// Links by hand: the library would merge neighbouring text nodes and free one that a handle points to.
XmlNode Link(xmlNode* parent, xmlNode* child, xmlNode* before = nullptr) {
    // Checked before anything is changed, so a refused child stays where it was.
    CheckPlace(parent, child);
    xmlUnlinkNode(child);
    // The tree owns the child from now on. If it stayed in the set, it would be freed twice when
    // the document ends.
    DataOf(parent).detached.erase(child);
    LinkLast(parent, child, before);
    return XmlNode(child);
}

/// Links a node made for the purpose, which no handle knows yet, at the end of `parent`'s children: it never joins
/// the detached nodes, which a document of many thousand elements would else add each to and take each from again.
/// Freed when it cannot go there.
XmlNode LinkNew(xmlNode* parent, xmlNode* child) {
    if (!child)
        throw EXmlError("XML node could not be created");
    try {
        CheckPlace(parent, child);
    } catch (...) {
        xmlFreeNode(child);
        throw;
    }
    LinkLast(parent, child, nullptr);
    return XmlNode(child);
}

using XPathResult = std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)>;

/// The XPath context of this thread, used for each expression that it evaluates: a new context would register every
/// function in a table of its own, which the library makes under a lock that all threads share, so that pages made
/// side by side would queue there for each of their expressions.
xmlXPathContext& ThreadXPathContext() {
    struct Owned {
        xmlXPathContext* context = xmlXPathNewContext(nullptr);
        // A copy would free the same context a second time.
        Owned(const Owned&) = delete;
        Owned& operator=(const Owned&) = delete;
        Owned() = default;
        ~Owned() { xmlXPathFreeContext(context); }
    };
    thread_local const Owned owned;
    if (!owned.context)
        throw EXmlError("XPath context could not be created");
    return *owned.context;
}

XPathResult RunXPath(xmlNode* node, std::string_view xpath) {
    // The prefixes that the document was given first, so that they win over the root element's of the same name.
    std::vector<xmlNs> given;
    // These entries borrow their strings from the document's map and own nothing. They need to
    // last just until the expression has been evaluated.
    for (const auto& [prefix, uri] : DataOf(node).xpathNamespaces)
        given.push_back({.type = XML_NAMESPACE_DECL, .href = Chars(uri), .prefix = Chars(prefix)});
    std::vector<xmlNs*> prefixes;
    // Pointers are taken only after the vector is complete, since growing it could move its
    // entries.
    for (xmlNs& ns : given)
        prefixes.push_back(&ns);
    if (xmlNode* root = xmlDocGetRootElement(node->doc)) {
        for (xmlNs* ns = root->nsDef; ns; ns = ns->next) {
            // XPath 1.0 has no default namespace, so a declaration without a prefix would be of no
            // use. A name without a prefix matches only elements that are in no namespace.
            if (ns->prefix)
                prefixes.push_back(ns);
        }
    }
    xmlXPathContext& context = ThreadXPathContext();
    // The document must be set before the evaluation below, as the library accepts a context node
    // only from the context's own document.
    context.doc = node->doc;
    context.namespaces = prefixes.empty() ? nullptr : prefixes.data();
    context.nsNr = static_cast<int>(prefixes.size());
    context.contextSize = -1;
    context.proximityPosition = -1;
    // The counters start anew for each expression; in a context that is used again they would
    // otherwise add up towards the library's limits.
    context.opCount = 0;
    context.depth = 0;
    // Keeps the library from reporting the error itself; the missing result leads to the exception
    // below.
    context.error = [](void*, xmlError*) {};
    xmlResetError(&context.lastError);
    // The context outlives this call, but the prefixes do not, and the document may end at any
    // time later. Clearing the pointers also happens when an exception is thrown.
    const ScopeExit done([&] {
        context.doc = nullptr;
        context.node = nullptr;
        context.namespaces = nullptr;
        context.nsNr = 0;
    });
    const std::string expression(xpath);
    XPathResult result(xmlXPathNodeEval(node, Chars(expression), &context), xmlXPathFreeObject);
    if (!result)
        throw EXmlError(Format("Invalid XPath expression \"%s\"", expression));
    return result;
}

/// A detached element that no handle knows yet. With no `uri` its namespace is the one that its prefix has at `scope`.
xmlNode* NewElement(xmlNode* scope, std::string_view name, const std::string_view* uri) {
    const QName qname = CheckedName(name);
    // A document node has no declarations, so nothing is in scope for a new root element.
    xmlNs* inScope =
        scope->type == XML_ELEMENT_NODE ? xmlSearchNs(scope->doc, scope, CharsOrNull(qname.prefix)) : nullptr;
    // A given uri decides even if it is empty. Without one, "p:x" takes the namespace that p has
    // at scope, or none if p is not declared there.
    const std::string wanted(uri ? *uri : inScope ? View(inScope->href) : "");
    // A prefix may be declared after its element was made; until then it is part of the name.
    const std::string local = wanted.empty() ? std::string(name) : qname.local;
    xmlNode* element = xmlNewDocNode(scope->doc, nullptr, Chars(local), nullptr);
    if (!element)
        throw EXmlError("XML node could not be created");
    if (!wanted.empty()) {
        // The declaration in scope is used again if it has the wanted uri. Otherwise the element
        // gets a declaration of its own, which hides the outer one for this prefix.
        const bool declared = inScope && View(inScope->href) == wanted;
        element->ns = declared ? inScope : xmlNewNs(element, Chars(wanted), CharsOrNull(qname.prefix));
    } else if (inScope && qname.prefix.empty() && !View(inScope->href).empty()) {
        // Reached when the caller explicitly asks for no namespace below an element that has a
        // default one. An empty default declaration is written, without which the element would
        // fall into the outer namespace when the file is read again.
        xmlNewNs(element, Chars(wanted), nullptr);
    }
    return element;
}

} // namespace

XmlNodeType XmlNode::Type() const {
    if (!node_)
        return XmlNodeType::None;
    switch (node_->type) {
    case XML_DOCUMENT_NODE: return XmlNodeType::Document;
    case XML_ELEMENT_NODE: return XmlNodeType::Element;
    case XML_ATTRIBUTE_NODE: return XmlNodeType::Attribute;
    case XML_TEXT_NODE: return XmlNodeType::Text;
    case XML_CDATA_SECTION_NODE: return XmlNodeType::CData;
    case XML_COMMENT_NODE: return XmlNodeType::Comment;
    case XML_PI_NODE: return XmlNodeType::ProcessingInstruction;
    default: return XmlNodeType::Other;
    }
}

std::string XmlNode::Name() const {
    const std::string prefix = Prefix();
    return prefix.empty() ? LocalName() : prefix + ":" + LocalName();
}

std::string XmlNode::LocalName() const {
    // The nodes without a name of their own get the names that the DOM gives them instead of the
    // library's. An attribute, element or processing instruction returns its stored name.
    switch (Type()) {
    case XmlNodeType::None: return "";
    case XmlNodeType::Document: return "#document";
    case XmlNodeType::Text: return "#text";
    case XmlNodeType::CData: return "#cdata-section";
    case XmlNodeType::Comment: return "#comment";
    default: return std::string(View(node_->name));
    }
}

std::string XmlNode::Prefix() const {
    return std::string(HasNamespace(node_) ? View(node_->ns->prefix) : "");
}

std::string XmlNode::NamespaceUri() const {
    return std::string(HasNamespace(node_) ? View(node_->ns->href) : "");
}

int XmlNode::Line() const {
    // 0 means that no line is known, as for an empty handle or a node that is not an element.
    return IsElement() ? static_cast<int>(xmlGetLineNo(node_)) : 0;
}

std::string XmlNode::Text() const {
    return node_ ? Take(xmlNodeGetContent(node_)) : "";
}

void XmlNode::SetText(std::string_view text) const {
    // Set through the element that owns the attribute. A removed attribute has no parent, so
    // SetAttribute throws for it.
    if (Existing(node_)->type == XML_ATTRIBUTE_NODE)
        return Parent().SetAttribute(Name(), text);
    // Meant for text, comments and the like. For an element this library call would interpret
    // references in the text, so elements go through AppendText below.
    if (!HasChildren(node_))
        return xmlNodeSetContent(node_, Chars(Storable(text)));
    // A single text child is changed in place: handles to it stay valid, and repeated calls do not
    // fill the detached set with old text nodes.
    if (const XmlNode only = FirstChild(); !text.empty() && only == LastChild() && only.Type() == XmlNodeType::Text)
        return only.SetText(text);
    // Children returns a finished list, so removing nodes does not disturb the loop.
    for (const XmlNode& child : Children())
        child.Remove();
    if (!text.empty())
        AppendText(text);
}

XmlNode XmlNode::Parent() const {
    return XmlNode(node_ ? node_->parent : nullptr);
}

XmlNode XmlNode::FirstChild() const {
    return XmlNode(HasChildren(node_) ? node_->children : nullptr);
}

XmlNode XmlNode::LastChild() const {
    return XmlNode(HasChildren(node_) ? node_->last : nullptr);
}

XmlNode XmlNode::NextSibling() const {
    return XmlNode(node_ ? node_->next : nullptr);
}

std::vector<XmlNode> XmlNode::Children() const {
    std::vector<XmlNode> result;
    for (XmlNode child = FirstChild(); child; child = child.NextSibling())
        result.push_back(child);
    return result;
}

std::vector<XmlNode> XmlNode::Elements(std::string_view name) const {
    std::vector<XmlNode> result;
    for (XmlNode child = FirstChild(); child; child = child.NextSibling()) {
        if (IsElementNamed(child.node_, name))
            result.push_back(child);
    }
    return result;
}

XmlNode XmlNode::Child(std::string_view name) const {
    XmlNode child = FirstChild();
    // Without a match this runs to the end and returns the empty handle.
    while (child && !IsElementNamed(child.node_, name))
        child = child.NextSibling();
    return child;
}

std::optional<std::string> XmlNode::Attribute(std::string_view name) const {
    // The library keeps namespace declarations apart from the attributes, so "xmlns" and "xmlns:p"
    // are looked up there first.
    if (const auto prefix = DeclaredPrefix(name); prefix && IsElement()) {
        if (const xmlNs* ns = FindDeclaration(node_, *prefix))
            return std::string(View(ns->href));
    }
    if (xmlNode* attribute = FindAttribute(node_, name))
        return XmlNode(attribute).Text();
    // Tells a missing attribute from one with an empty value.
    return std::nullopt;
}

std::vector<XmlNode> XmlNode::Attributes() const {
    std::vector<XmlNode> result;
    // Namespace declarations are not among these, though Attribute can read them by name.
    for (xmlAttr* attribute = IsElement() ? node_->properties : nullptr; attribute; attribute = attribute->next)
        result.emplace_back(reinterpret_cast<xmlNode*>(attribute));
    return result;
}

void XmlNode::SetAttribute(std::string_view name, std::string_view value) const {
    CheckedName(name);
    if (const auto prefix = DeclaredPrefix(name))
        return DeclareNamespace(*prefix, value);
    // The library looks up a prefix in the name at this element and replaces the value if the
    // attribute exists already.
    xmlSetProp(ExistingElement(node_), Chars(std::string(name)), Chars(Storable(value)));
}

void XmlNode::RemoveAttribute(std::string_view name) const {
    // A missing attribute gives an empty handle, for which Remove does nothing.
    XmlNode(FindAttribute(node_, name)).Remove();
}

void XmlNode::DeclareNamespace(std::string_view prefix, std::string_view uri) const {
    const std::string href = Storable(uri);
    // An existing declaration is changed in place, so each node that refers to it moves to the new
    // uri with it.
    if (xmlNs* ns = FindDeclaration(ExistingElement(node_), prefix)) {
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = xmlStrdup(Chars(href));
        return;
    }
    xmlNs* ns = xmlNewNs(node_, Chars(href), CharsOrNull(std::string(prefix)));
    const QName own = CheckedName(Name());
    // Handles an element made before its prefix was declared. Named "p:x" and given a declaration
    // for p, it becomes "x" in that namespace. An element without a prefix likewise joins a newly
    // declared default namespace. Its descendants are left as they are, and an empty uri changes
    // neither name nor namespace.
    if (ns && own.prefix == prefix && !href.empty()) {
        xmlNodeSetName(node_, Chars(own.local));
        node_->ns = ns;
    }
}

XmlNode XmlNode::AppendElement(std::string_view name) const {
    return LinkNew(node_, NewElement(Existing(node_), name, nullptr));
}

XmlNode XmlNode::AppendElementNs(std::string_view name, std::string_view namespaceUri) const {
    // The address is passed even for an empty uri, which then means no namespace. AppendElement
    // passes null and so takes over what is in scope.
    return LinkNew(node_, NewElement(Existing(node_), name, &namespaceUri));
}

XmlNode XmlNode::AppendTextElement(std::string_view name, std::string_view text) const {
    const XmlNode element = AppendElement(name);
    element.SetText(text);
    return element;
}

XmlNode XmlNode::AppendText(std::string_view text) const {
    // Neighbouring texts are not merged: two calls make two text nodes, each with its own handle.
    return LinkNew(node_, xmlNewDocText(ExistingElement(node_)->doc, Chars(Storable(text))));
}

XmlNode XmlNode::AppendCData(std::string_view text) const {
    const std::string stored = Storable(text);
    return LinkNew(node_,
                   xmlNewCDataBlock(ExistingElement(node_)->doc, Chars(stored), static_cast<int>(stored.size())));
}

XmlNode XmlNode::AppendProcessingInstruction(std::string_view target, std::string_view data) const {
    // Those two characters would end the instruction early when the file is read.
    if (data.find("?>") != std::string_view::npos)
        throw EXmlError("An XML processing instruction cannot hold \"?>\"");
    const std::string name = CheckedName(target).local;
    return LinkNew(node_, xmlNewDocPI(Existing(node_)->doc, Chars(name), Chars(Storable(data))));
}

XmlNode XmlNode::AppendCopy(XmlNode source) const {
    // A document stands for its root element here, as an empty name matches the first element
    // child.
    if (source.Type() == XmlNodeType::Document)
        source = source.Child({});
    // The copy is complete before it is linked, so a node can even be appended to itself. The
    // source may belong to another document and is left unchanged.
    return LinkNew(node_, xmlDocCopyNode(Existing(source.node_), Existing(node_)->doc, 1));
}

XmlNode XmlNode::Insert(XmlNode child, XmlNode before) const {
    // Both nodes must be of one document, since the detached set and the dictionary of names
    // belong to it. A given before must be a direct child of this node.
    bool possible = Existing(child.node_)->doc == Existing(node_)->doc && (!before || before.Parent() == *this);
    // Starts at this node itself and goes up to the document, so that a node cannot be put into
    // itself or into one of its descendants, which would close a loop.
    for (XmlNode ancestor = *this; ancestor; ancestor = ancestor.Parent())
        possible = possible && ancestor != child;
    if (!possible)
        throw EXmlError("XML node cannot be inserted here");
    // Putting a node before itself changes nothing. It must not reach Link, which would unlink the
    // very node that marks the place.
    if (child == before)
        return child;
    Link(node_, child.node_, before.node_);
    // The moved element may still refer to namespace declarations of its former ancestors. The
    // library finds or adds matching ones at the new place, so the element must be linked first.
    if (child.IsElement())
        xmlReconciliateNs(node_->doc, child.node_);
    return child;
}

void XmlNode::Remove() const {
    if (!node_ || node_->type == XML_DOCUMENT_NODE)
        return;
    xmlUnlinkNode(node_);
    // The node is kept with everything below it, so that handles stay valid and Insert can place
    // it again. Its memory is released with the document.
    Kept(node_);
}

std::vector<XmlNode> XmlNode::SelectNodes(std::string_view xpath) const {
    std::vector<XmlNode> nodes;
    if (!node_)
        return nodes;
    const XPathResult result = RunXPath(node_, xpath);
    // An expression that yields a number, a string or a boolean gives an empty list; Evaluate is
    // the method for those.
    const xmlNodeSet* set = result->type == XPATH_NODESET ? result->nodesetval : nullptr;
    for (int i = 0; set && i < set->nodeNr; ++i) {
        if (set->nodeTab[i]->type != XML_NAMESPACE_DECL) // those end with the result
            nodes.emplace_back(set->nodeTab[i]);
    }
    return nodes;
}

XmlNode XmlNode::SelectNode(std::string_view xpath) const {
    const auto nodes = SelectNodes(xpath);
    return nodes.empty() ? XmlNode() : nodes.front();
}

std::string XmlNode::Evaluate(std::string_view xpath) const {
    // Converts any kind of result to text: count(//a) over three such elements gives "3". The
    // temporary result lives until Take has copied the string.
    return node_ ? Take(xmlXPathCastToString(RunXPath(node_, xpath).get())) : "";
}

std::string XmlNode::ToXml() const {
    std::string result;
    if (Type() == XmlNodeType::Document) {
        // The children are joined without an XML declaration and without line ends between them.
        for (const XmlNode& child : Children())
            result += child.ToXml();
    } else if (node_) {
        // A copy declares the namespaces that the element inherits.
        const std::unique_ptr<xmlNode, decltype(&xmlFreeNode)> copy(
            IsElement() ? xmlDocCopyNode(node_, node_->doc, 1) : nullptr, xmlFreeNode);
        const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
        // The two zeros ask for no starting indentation and no added white space. Nodes other than
        // elements have no copy and are written directly.
        xmlNodeDump(buffer.get(), node_->doc, copy ? copy.get() : node_, 0, 0);
        result = View(xmlBufferContent(buffer.get()));
    }
    return result;
}

std::string XPathLiteral(std::string_view text) {
    // XPath 1.0 has no escape inside a literal, so the quotes are chosen by the text: single ones
    // unless it holds an apostrophe, then double ones.
    if (text.find('\'') == std::string_view::npos)
        return "'" + std::string(text) + "'";
    if (text.find('"') == std::string_view::npos)
        return '"' + std::string(text) + '"';
    // With both kinds of quotes the text is split at each apostrophe: a'b"c becomes
    // concat('a',"'",'b"c'). At least one apostrophe is certain here, so concat gets the two or
    // more arguments that it needs.
    std::string result = "concat('";
    for (const char c : text)
        result += c == '\'' ? std::string("',\"'\",'") : std::string(1, c);
    return result + "')";
}

std::string XmlStorable(std::string_view text) {
    return Storable(text);
}

void AppendXmlContent(std::string& out, std::string_view text) {
    const auto plain = [](unsigned char c) { return (c >= 0x20 && c < 0x80) || c == '\t' || c == '\n' || c == '\r'; };
    std::string stored;
    // Text made up of these ASCII bytes alone would come out of Storable unchanged, so the copy is
    // saved. Otherwise stored keeps the cleaned text alive for the loop below.
    if (!std::ranges::all_of(text, plain))
        text = stored = Storable(text);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A parser turns a bare carriage return into a line feed, so it is written as a reference
        // to survive reading.
        case '\r': out += "&#13;"; break;
        // A parser reads CR LF back as a single line feed, so the value is preserved: "a\nb" is
        // written with four bytes and read as three. Quotes are not escaped, so the result fits
        // between tags and not in an attribute value.
        case '\n': out += "\r\n"; break;
        default: out += c;
        }
    }
}

void CheckXmlName(std::string_view name) {
    // The parts are not needed; what counts is the exception for an invalid name.
    CheckedName(name);
}

} // namespace qx5
