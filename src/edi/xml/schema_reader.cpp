/*
 * Turns an XML Schema into a tree of message nodes, and changes the schema document on the way.
 * SchemaReader first indexes the named declarations; then Walk goes down the schema, and
 * VisitElement, AddElement and AddNode create a tree node for an element, an attribute or the text
 * of simple content. The stack open_ holds the elements being expanded, and by it recursion is
 * found. Complete runs last, on the whole tree, because only then is it known which nodes have
 * members.
 */
#include "edi/xml/schema_reader.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/generic_xml/xml_names.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"

#include <set>

namespace qx5 {
namespace {

/// Marks where the copying stopped, so that a stored schema does not grow with each load.
constexpr char kRecursiveMark[] = "oqxRecursive";
constexpr int kRuleVersion = 2;
/// Types that each use the next several times grow exponentially without any cycle.
constexpr int kMaxNodes = 500000;
// Limits how many elements may be open at once, since both the walk and Complete recurse along the
// nesting and would use up the call stack.
constexpr std::size_t kMaxDepth = 200;

std::string WithoutPrefix(std::string_view name) {
    return Tail(Trim(name), ":");
}

bool HasOccurs(XmlNode node) {
    return HasAttribute(node, "maxOccurs") || HasAttribute(node, "minOccurs");
}

// Only minOccurs="0" makes a node conditional; a missing minimum counts as mandatory. The sign
// tells where the limit comes from: maxOccurs="5" gives 5, while minOccurs="3" alone gives -3.
// IsFull in the XML model compares with the absolute value.
NodeLimits LimitsOf(XmlNode node) {
    const auto min = node.Attribute("minOccurs");
    const auto max = node.Attribute("maxOccurs");
    NodeLimits limits{min == "0" ? TNodeStatus::stConditional : TNodeStatus::stMandatory};
    // Nine digits are at most 999999999, which fits an int. A longer number is cut, and text that
    // is no number counts as 1.
    if (max)
        limits.constr = max == "unbounded" ? -1 : StrToIntDef(max->substr(0, 9), 1);
    else if (min && min != "0")
        limits.constr = -StrToIntDef(min->substr(0, 9), 1);
    return limits;
}

// Gives an empty node for a type that extends nothing, such as a plain sequence or a restriction.
// That ends the loop in WithBasesCopiedIn.
XmlNode ExtensionOf(XmlNode complexType) {
    const XmlNode simple = complexType.Child("simpleContent");
    return (simple ? simple : complexType.Child("complexContent")).Child("extension");
}

// AppendCopy puts the copy at the end of the parent, so Insert then moves it in front of `old` and
// the order of the siblings is kept. Callers still read attributes and children of `old`
// afterwards, so its handle must stay usable once it is out of the tree.
XmlNode ReplaceByCopy(XmlNode old, XmlNode source) {
    const XmlNode copy = old.Parent().Insert(old.Parent().AppendCopy(source), old);
    old.Remove();
    return copy;
}

// The size comes from the restriction inside the declaration, where "length" goes before
// "maxLength". For the field type the "type" attribute goes before the restriction's base, and
// only the exact text "xs:integer" makes the field numeric.
void ReadFieldType(TDMXMLNode& field) {
    const XmlNode restriction = field.xsdNode.Child("simpleType").Child("restriction");
    const XmlNode length = restriction.Child("length");
    field.size = GetAttributeInteger(length ? length : restriction.Child("maxLength"), "value");
    if (field.xsdNode.Attribute("type").value_or(GetAttribute("base", restriction)) == "xs:integer") {
        field.typeInfo.fieldType = TFieldType::ftInteger;
        field.dataChars = TFieldDataChars::fdcNum;
    }
}

/// Sorts the members into fields and children, once it is known which have members themselves.
void Complete(TDMXMLNode& node) {
    node.isField = node.members.empty();
    if (node.isField)
        return ReadFieldType(node);
    int index = 0;
    for (TDMXMLNode* member : node.members) {
        Complete(*member);
        member->index = index++;
        // Needs the member completed first, as its size and isField are set there. Sizes add up
        // from below: fields of 10 and 25 characters give their element 35.
        node.size += member->size;
        (member->isField ? node.fields : node.children).push_back(member);
        if (member->nodeType == TDMNodeType::dntSimpleContent && !node.referrer)
            node.source = nullptr; // the two share a declaration, and its rule is that of the text
    }
}

class SchemaReader {
public:
    // ByName reads schema_, and members are initialised in the order of their declaration, so
    // schema_ has to stay declared before the maps.
    SchemaReader(XmlDocument& schema, BasicDataModel& model)
        : schema_(schema), model_(model), complexTypes_(ByName("//xs:complexType")),
          simpleTypes_(ByName("//xs:simpleType")), elements_(ByName("/*/xs:element")) {
        // merge takes over only names that are not in the map yet, so the top-level declarations
        // read before are not replaced.
        elements_.merge(ByName("//xs:element"));
    }

    TDMXMLNode& Build() {
        TDMXMLNode& root = model_.NewNode<TDMXMLNode>();
        root.id = kClassXml;
        // The root stands for the document and has no declaration of its own. AddElement adds the
        // top element or throws, so the member that the next statement takes is there.
        AddElement({&root}, TopElement(), true);
        root.members.at(0)->schemaLocation =
            schema_.SelectNode("//processing-instruction('oqxTargetNSLocation')").Text();
        Complete(root);
        return root;
    }

private:
    using Declarations = std::map<std::string, XmlNode>;

    /// What the schema nodes around a declaration say of it.
    struct Context {
        TDMXMLNode* parent;
        // The element or choice whose occurrence attributes apply; empty when the declaration's
        // own count.
        XmlNode constraints;
        bool inChoice = false;
    };

    Declarations ByName(const std::string& xpath) const {
        Declarations found;
        // emplace keeps the declaration found first when a name comes up again.
        for (const XmlNode node : schema_.SelectNodes(xpath + "[@name]"))
            found.emplace(GetAttribute("name", node), node);
        return found;
    }

    // Goes by the local name, so the prefix in a "type", "base" or "ref" plays no part. Gives an
    // empty node for an unknown name, which includes the built-in types of XML Schema unless the
    // schema declares one of that name.
    static XmlNode Find(const Declarations& declarations, std::string_view name) {
        const auto found = declarations.find(WithoutPrefix(name));
        return found == declarations.end() ? XmlNode() : found->second;
    }

    XmlNode TopElement() const {
        const std::vector<XmlNode> tops = schema_.SelectNodes("/*/xs:element");
        if (tops.empty())
            SysWatch().RaiseError(TrEdi("No root element found"), kDetail);
        // Asked before the number of elements is looked at, so a schema with several roots gives
        // no warning once one of them is marked.
        if (const XmlNode marked = schema_.SelectNode("/*/xs:element[@oqx:default='1']"))
            return marked;
        if (tops.size() > 1)
            SysWatch().Warning(TrEdi("Multiple roots found, no default defined. First found selected as root."));
        return tops.front();
    }

    // Wrappers such as sequence, all or extension get no node: the last branch passes through them
    // with the same context, and what they hold joins the current parent. An attribute starts with
    // a fresh context, so neither the limits nor the choice around it reach it.
    void Walk(const Context& context, XmlNode schemaNode) {
        for (const XmlNode child : schemaNode.Elements()) {
            const std::string kind = child.LocalName();
            if (kind == "element")
                VisitElement(context, child);
            else if (kind == "attribute")
                AddNode({context.parent}, child, TDMNodeType::dntAttribute);
            else if (kind == "choice")
                Walk({context.parent, HasOccurs(child) ? child : context.constraints, true}, child);
            else if (kind == "complexType")
                Walk(context, WithBasesCopiedIn(child));
            else if (kind == "simpleContent")
                VisitSimpleContent(context, child);
            else if (kind != "annotation")
                Walk(context, child);
        }
    }

    // The text becomes a member beside the attributes, with the element's own declaration and tag
    // name: a "price" with an attribute "currency" gets the members "currency" and "price". A
    // named type works too, because AddElement has put its copy inside the element, which makes
    // the element the grandparent here.
    void VisitSimpleContent(const Context& context, XmlNode content) {
        const XmlNode element = content.Parent().Parent();
        if (element.LocalName() != "element")
            return SysWatch().Warning(TrEdi("simpleContent only implemented for element."));
        AddNode(context, element, TDMNodeType::dntSimpleContent);
        Walk(context, content);
    }

    // Handles three cases. A declaration in place, or a "ref" into another namespace, is used as
    // it stands. A "ref" to an element without complex type shares the target's declaration. A
    // "ref" to one with a complex type is replaced by a copy, so that each use can be expanded by
    // itself.
    void VisitElement(Context context, XmlNode element) {
        // The mark comes from an earlier load of a stored schema, when the recursion was already
        // logged.
        if (HasAttribute(element, kRecursiveMark))
            return;
        // The element's own setting goes before that of a choice around it. It is taken before a
        // "ref" is replaced, for the target does not carry the occurrence of this use.
        if (HasOccurs(element))
            context.constraints = element;
        const std::string ref = Trim(GetAttribute("ref", element));
        if (ref.empty() || IsForeign(ref)) {
            if (!StopsAtCycle(element, element))
                AddElement(context, element, false);
            return;
        }
        const XmlNode target = Find(elements_, ref);
        if (!target)
            return SysWatch().Warning(Format(TrEdi("Referenced element \"%s\" not found. Element skipped."), ref),
                                      kDetail);
        if (StopsAtCycle(element, target))
            return;
        if (!target.Child("complexType") && !Find(complexTypes_, GetAttribute("type", target)))
            return AddElement(context, target, true, element);
        const XmlNode copy = ReplaceByCopy(element, target);
        // The reference that held these values is out of the schema now. Without the transfer a
        // stored schema would lose the limits at its next load.
        for (const char* occurs : {"maxOccurs", "minOccurs"})
            if (const auto value = element.Attribute(occurs))
                copy.SetAttribute(occurs, *value);
        AddElement(context, copy, true);
    }

    // With xmlns:a="urn:a" and targetNamespace="urn:b" on the root, "a:Item" is foreign, while a
    // plain "Item" is not.
    bool IsForeign(const std::string& ref) const {
        const std::size_t colon = ref.find(':');
        return colon != std::string::npos && colon > 0 &&
               GetAttribute("xmlns:" + ref.substr(0, colon), schema_.Root()) !=
                   GetAttribute("targetNamespace", schema_.Root());
    }

    /// What stays the same when a declaration comes up again inside itself: its name with the type that it takes in.
    std::string CycleKey(XmlNode declaration) const {
        const std::string base = GetAttribute("base", ExtensionOf(declaration.Child("complexType")));
        const std::string type = declaration.Attribute("type").value_or(base);
        // An element "Part" of the complex type "PartType" gives "Part PartType". Without a known
        // complex type the key is empty, and StopsAtCycle never matches an empty key.
        return Find(complexTypes_, type) ? GetAttribute("name", declaration) + ' ' + type : std::string();
    }

    // Has to run before AddElement puts the declaration on the stack, or it would find itself. If
    // "Part" of "PartType" holds a "Part" of "PartType", the inner one matches the open key, is
    // marked and gets no node. For a "ref" the name of an open shared element is enough.
    bool StopsAtCycle(XmlNode element, XmlNode declaration) {
        const std::string name = GetAttribute("name", declaration);
        const std::string key = CycleKey(declaration);
        const bool recurs = std::ranges::any_of(open_, [&](const OpenElement& open) {
            return (!key.empty() && open.key == key) || (element != declaration && open.sharedName == name);
        });
        if (recurs) {
            LogCycle(name);
            element.SetAttribute(kRecursiveMark, "1");
        }
        return recurs;
    }

    static void LogCycle(std::string_view name) {
        SysWatch().ErrorFmt(TrEdi("Recursive definition of \"%s\". The recursion is left out."), name);
    }

    /// `isShared` is for the top element and for what a "ref" led to.
    void AddElement(const Context& context, XmlNode element, bool isShared, XmlNode referrer = {}) {
        TDMXMLNode& node = AddNode(context, element, TDMNodeType::dntNode, referrer);
        // The key is taken before "type" is removed below; later it would no longer match the same
        // declaration further down.
        open_.push_back({CycleKey(element), isShared ? node.tagName : std::string()});
        if (const XmlNode type = Find(complexTypes_, GetAttribute("type", element))) {
            // The copy lies inside the element, where the Walk below finds it. Its name goes, so
            // that the next load does not list it among the named types, and "type" goes, so that
            // the next load does not expand it again.
            element.AppendCopy(type).RemoveAttribute("name");
            element.RemoveAttribute("type");
        }
        Walk({&node}, element);
        open_.pop_back();
    }

    /// Replaces a type that extends a complex type by a copy of that one, followed by what the extension adds.
    XmlNode WithBasesCopiedIn(XmlNode type) {
        // Guards against a type that extends itself, directly or through others.
        std::set<std::string> bases;
        // Each round resolves one base. If C adds c to B, and B adds b to A, the first round gives
        // a copy of B followed by c, and the second a copy of A followed by b and c. So inherited
        // members come first.
        while (const XmlNode extension = ExtensionOf(type)) {
            const std::string baseName = GetAttribute("base", extension);
            const XmlNode base = Find(complexTypes_, baseName);
            if (!base) {
                if (!Find(simpleTypes_, baseName))
                    SysWatch().Warning(baseName.empty() ? TrEdi("Missing base attribute for extension.")
                                                        : TrEdi("Referenced extension base not found."));
                break;
            }
            // The break leaves the type as merged so far, with the repeated extension still in it.
            if (!bases.insert(baseName).second) {
                LogCycle(baseName);
                break;
            }
            const XmlNode merged = ReplaceByCopy(type, base);
            merged.RemoveAttribute("name");
            for (const XmlNode added : extension.Elements())
                merged.AppendCopy(added);
            for (XmlNode added = extension.Parent().NextSibling(); added; added = added.NextSibling())
                merged.AppendCopy(added); // from an extension of this extension
            type = merged;
        }
        return type;
    }

    TDMXMLNode& AddNode(const Context& context, XmlNode declaration, TDMNodeType type, XmlNode referrer = {}) {
        const std::string name = GetAttribute("name", declaration);
        if (name.empty())
            SysWatch().RaiseError(Format(TrEdi("Missing \"name\" attribute in \"%s\""), declaration.Name()), kDetail);
        // Checked before the node is made. Attributes and text count as nodes too.
        if (++nodeCount_ > kMaxNodes || open_.size() > kMaxDepth)
            SysWatch().RaiseError(TrEdi("The schema is too large."));

        TDMXMLNode& node = model_.NewNode<TDMXMLNode>();
        node.nodeType = type;
        // tagName keeps the schema's text, by which data is found and written; id and name hold
        // the ANSI form.
        node.tagName = name;
        node.id = node.name = ToAnsi(name);
        node.description = ToAnsi(declaration.Child("annotation").Child("documentation").Text());
        node.xsdNode = declaration;
        node.referrer = referrer;
        node.isAlternative = context.inChoice;
        node.limits.own = LimitsOf(context.constraints ? context.constraints : declaration);
        // An attribute or the text of an element occurs once at most, whatever the context says.
        if (!node.IsElement())
            node.limits.own.constr = 1;
        node.limits.subTree = node.limits.own;
        node.origLimits.own.constr = node.origLimits.subTree.constr = 0;
        // The rule is kept in the schema itself; StoreRules in the XML model writes the same
        // attribute.
        node.source = ReadAndCreateNodeSource(ToAnsi(GetAttribute("nodesource", node.RuleHolder())), kRuleVersion);
        node.parent = context.parent;
        auto& members = context.parent->members;
        // Attributes go in front of the elements, wherever the schema declares them. Each goes to
        // the very front, so "a" and then "b" end up as "b", "a".
        members.insert(type == TDMNodeType::dntAttribute ? members.begin() : members.end(), &node);
        return node;
    }

    struct OpenElement {
        std::string key;
        std::string sharedName; ///< the name by which a "ref" reaches it; empty for none
    };

    XmlDocument& schema_;
    BasicDataModel& model_;
    const Declarations complexTypes_;
    const Declarations simpleTypes_;
    Declarations elements_; ///< a top-level element goes before a local one of its name
    // From the top element down to the one being walked; its size is the depth that AddNode
    // checks.
    std::vector<OpenElement> open_;
    int nodeCount_ = 0;
};

} // namespace

// The prefixes must be set before the reader is made, because its constructor already runs XPath
// queries with them.
TDMXMLNode& BuildDMNodeTree(XmlDocument& schema, BasicDataModel& model) {
    schema.SetXPathNamespace("xs", "http://www.w3.org/2001/XMLSchema");
    schema.SetXPathNamespace("oqx", std::string(kSchemaNamespaceBase) + "schema");
    return SchemaReader(schema, model).Build();
}

} // namespace qx5
