/*
 * Turns a message's data into generic XML and back. The exporter walks the model by moving each
 * node's current occurrence, and hands elements to a `GenericXmlOutput`, so the same field logic
 * serves a tree and streamed text. The importer goes the other way: it matches child elements to
 * nodes by name and order, appending occurrences as it goes. Both take their names from
 * `XmlNames`, and they must agree on how siblings of the same name are told apart.
 */
#include "edi/model/generic_xml/data_model_to_xml.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/generic_xml/xml_names.h"
#include "edi/model/generic_xml/xml_values.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"

#include <algorithm>

namespace qx5 {

GenericXmlExporter::GenericXmlExporter(IDataModel& model) : model_(model), names_(std::make_unique<XmlNames>(model)) {}
GenericXmlExporter::~GenericXmlExporter() = default;

// Depth first: an occurrence's fields and everything below it are written before `Next` moves on,
// because the calls below read the current occurrence. The walk leaves the model's positions
// changed.
void GenericXmlExporter::WriteChildren(Node* node, XmlNode parent) {
    for (const NamedNode& child : names_->Children(node)) {
        for (bool more = First(child.node); more; more = Next(child.node)) {
            const XmlNode element = parent.AppendElement(child.name);
            WriteContent(child.node, element);
            WriteChildren(child.node, element);
        }
    }
}

namespace {

/// Elements appended to a tree, each below the one opened last.
class TreeOutput final : public GenericXmlOutput {
public:
    // Starts with the given element, so there is a parent for the first output; each `Close` must
    // pair with an `Open`, or that element would be popped.
    explicit TreeOutput(XmlNode element) : open_{element} {}

    void Open(const std::string& name) override { open_.push_back(open_.back().AppendElement(name)); }
    void Close() override { open_.pop_back(); }
    void Text(const std::string& name, std::string_view text) override { open_.back().AppendTextElement(name, text); }
    void Empty(const std::string& name) override { open_.back().AppendElement(name); }

private:
    std::vector<XmlNode> open_;
};

} // namespace

void GenericXmlExporter::WriteContent(Node* node, XmlNode element) {
    TreeOutput out(element);
    WriteContent(node, out);
}

void GenericXmlExporter::WriteContent(Node* node, GenericXmlOutput& out) {
    // Fields come first and surplus values after them, in both the tree and the streamed form.
    WriteFields(node, out);
    for (const auto& [name, value] : model_.GetSurplusValues(node))
        out.Text(SanitizeNodeName(name), ToUtf8(value));
}

// The reference points into the exporter's cached names and lives as long as the exporter. It
// throws where `HasElements` is false, so ask that first for a node that may have no elements.
const std::string& GenericXmlExporter::ChildName(Node* parent, Node* child) {
    for (const NamedNode& named : names_->Children(parent))
        if (named.node == child)
            return named.name;
    throw Exception(Format("Node \"%s\" is no child of \"%s\".", child->id, parent->id));
}

bool GenericXmlExporter::HasElements(Node* parent, Node* child) {
    return std::ranges::any_of(names_->Children(parent), [&](const NamedNode& named) { return named.node == child; });
}

bool GenericXmlExporter::First(Node* node) {
    return model_.GetNodeDataFirst(node, Level::both);
}

bool GenericXmlExporter::Next(Node* node) {
    return model_.GetNodeDataNext(node, Level::both);
}

void GenericXmlExporter::WriteFields(Node* node, GenericXmlOutput& out) {
    // The span stays valid while nested calls add names of other nodes, since an `unordered_map`
    // keeps its elements in place when it grows.
    const std::span<const NamedNode> fields = names_->Fields(node);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        bool isWritten = false;
        for (bool more = First(fields[i].node); more; more = Next(fields[i].node))
            isWritten |= WriteField(fields[i], out);
        // Considered just once no occurrence has given an element. The span begins at this field,
        // so that its later twins can be searched.
        if (!isWritten && NeedsEmptyElement(fields.subspan(i)))
            out.Empty(fields[i].name);
    }
}

bool GenericXmlExporter::WriteField(const NamedNode& field, GenericXmlOutput& out) {
    // A node that is no simple field gets its element even if nothing inside it has a value, and
    // counts as written.
    if (!model_.GetNodeIsField(field.node)) {
        out.Open(field.name);
        WriteFields(field.node, out);
        out.Close();
        return true;
    }
    // A value whose XML text is empty is treated like a missing one.
    const std::string text = model_.GetFieldDataIsEmpty(field.node) ? "" : GetXmlValue(model_, field.node);
    if (text.empty())
        return false;
    out.Text(field.name, text);
    return true;
}

/// Whether the first of `fields`, which has no value, is written all the same: because it is mandatory, or to
/// keep a later one of the same name in its place.
bool GenericXmlExporter::NeedsEmptyElement(std::span<const NamedNode> fields) {
    // A mandatory constant is exempt: without a value, it gets an empty element at most for the
    // sake of a twin.
    const NamedNode& field = fields.front();
    if (model_.GetNodeIsField(field.node) && model_.GetNodeStatus(field.node, Level::own) == TNodeStatus::stMandatory &&
        model_.GetFieldTypeInfo(field.node).fieldType != TFieldType::ftConstant)
        return true;
    // With two fields named "A" of which just the second holds "x", an empty "A" goes first.
    // Without it, the import would give "x" to the first field.
    return field.hasLaterTwin && std::ranges::any_of(fields.subspan(1), [&](const NamedNode& later) {
               return later.name == field.name && !model_.GetFieldDataIsEmpty(later.node);
           });
}

namespace {

// Fills a model from a tree of elements by recursion. Each level keeps its own list of unread
// elements, from which fields and then child nodes take theirs; what nobody takes is ignored, with
// a warning just where a node's maximum is exceeded.
class Importer {
public:
    explicit Importer(IDataModel& model) : model_(model), names_(model) {}

    /// Reads the current occurrence of `node` from `element`. Each child element is used once, in order.
    void Read(Node* node, XmlNode element) {
        std::vector<Unread> unread;
        for (const XmlNode child : element.Elements())
            unread.push_back({child, child.LocalName()});
        // Fields choose before child nodes, so an element whose name fits both goes to the field.
        for (const NamedNode& field : names_.Fields(node))
            ReadField(field, unread);
        const std::span<const NamedNode> children = names_.Children(node);
        for (std::size_t i = 0; i < children.size(); ++i)
            ReadChild(children[i], children.subspan(i + 1), unread);
    }

private:
    struct Unread {
        XmlNode element;
        std::string name; ///< cleared when the element has been read
    };

    void ReadField(const NamedNode& field, std::vector<Unread>& unread) {
        const bool isSimple = model_.GetNodeIsField(field.node);
        bool isFirst = true;
        for (auto& [element, name] : unread) {
            if (name != field.name)
                continue;
            // A simple field's first value is set without appending. Each further one, and each
            // element of a composite, needs a new occurrence; if the model refuses it, the
            // remaining elements stay unread.
            if (!(isSimple && isFirst) && !model_.AppendNodeData(field.node))
                return;
            isFirst = false;
            name.clear();
            if (isSimple)
                SetXmlValue(model_, field.node, element.Text());
            else
                Read(field.node, element);
            // A field with a later twin takes one element and leaves the next to the twin: two
            // elements "A" for two fields "A" fill one each.
            if (field.hasLaterTwin)
                return;
        }
    }

    void ReadChild(const NamedNode& child, std::span<const NamedNode> laterSiblings, std::vector<Unread>& unread) {
        for (auto& [element, name] : unread) {
            if (name != child.name) {
                // For the children A, B, A and the elements A, A, B, A, the first node takes two
                // elements and stops at B; B takes its own, and the last node gets the final A.
                // Elements already read have an empty name and do not stop the search.
                if (child.hasLaterTwin && std::ranges::count(laterSiblings, name, &NamedNode::name) > 0)
                    return; // what follows belongs to the twin
                continue;
            }
            // A refused element keeps its name, so a later twin can still take it. Without a twin,
            // the rest is skipped with one warning.
            if (!model_.AppendNodeData(child.node)) {
                if (!child.hasLaterTwin)
                    SysWatch().Warning(
                        Format(TrEdi("Maximum number of \"%s\" tags exceeded. Skipping additional tags."), name));
                return;
            }
            name.clear();
            Read(child.node, element);
        }
    }

    IDataModel& model_;
    XmlNames names_;
};

} // namespace

// Export writes this name and import demands it, so a change here affects both directions.
std::string GenericXmlRootName(const TMsgInfos& info) {
    return SanitizeNodeName(ToAnsi(GetBaseElement(info)));
}

XmlDocument TDataModel2XML::Data2XML(const TDataMessage& message) {
    const auto operation = SysWatch().BeginOperation("DATA2XML");
    XmlDocument document;
    const XmlNode root = document.CreateRoot(GenericXmlRootName(message.info), GetNamespaceURI(message.info));
    // Starts with the root node's children; fields of the root node itself are not written.
    GenericXmlExporter(message.DataModel()).WriteChildren(message.DataModel().GetRootNode(), root);
    return document;
}

bool TDataModel2XML::WriteXML(TDataMessage& message, Stream& data, Sink& out) {
    IDataModel& model = message.DataModel();
    // Just `notStreamed` leads to the slower way through the whole tree; a refusal is final.
    switch (model.StreamGenericXml(data, message.info, out)) {
    case StreamedXml::written: return true;
    case StreamedXml::refused: return false;
    case StreamedXml::notStreamed: break;
    }
    // The streaming attempt may have moved the position.
    data.Seek(0);
    if (!model.ReadData(data))
        return false;
    Data2XML(message).Save(out, {.indent = true});
    return true;
}

bool TDataModel2XML::XML2Data(const XmlDocument& document, TDataMessage& message) {
    const auto operation = SysWatch().BeginOperation("XML2DATA");
    const std::string rootName = GenericXmlRootName(message.info);
    // Compares the local name alone; the namespace is not checked.
    if (document.Root().LocalName() != rootName) {
        SysWatch().ErrorFmt(TrEdi("Required root node \"%s\" not found"), rootName);
        return false;
    }
    IDataModel& model = message.DataModel();
    // `Read` fills the current occurrence, so the root needs one first.
    model.AppendNodeData(model.GetRootNode());
    Importer(model).Read(model.GetRootNode(), document.Root());
    return true;
}

std::optional<GenericXmlType> TDataModel2XML::IdentifyXML(Stream& stream) {
    const auto document = GetXMLFromStream(stream);
    // Without a document the URI is empty and fails the prefix test below, so `document` is not
    // null in the later steps.
    const std::string uri = document ? document->Root().NamespaceUri() : "";
    const std::string prefix = GenericNamespacePrefix();
    if (!StartsWithText(uri, prefix))
        return std::nullopt;
    // The rest after the prefix is the class word and then the parts of the type:
    // "unedifact/orders/d96a" gives the type "ORDERS|D96A|". At least one type part is required.
    const std::vector<std::string> parts = SplitStrings(uri.substr(prefix.size()), '/');
    if (parts.size() < 2)
        return std::nullopt;

    const std::string& classWord = parts[0];
    const std::string typeID = JoinStrings(std::span(parts).subspan(1), "|");
    // Just the first type part counts here: "flatfile/invoice" names the structure file
    // "invoice.msg".
    if (classWord == "flatfile" || classWord == "xml")
        return {{classWord == "xml" ? kClassXml : kClassFlatFile, parts[1] + ".msg"}};
    if (classWord == "vdasatz" || classWord == "ascx12")
        return {{classWord == "ascx12" ? kClassAscX12 : kClassVda, typeID}};
    // One "ung" element at any depth is enough to set the flag.
    if (classWord == "unedifact")
        return {{kClassEdifact, UpperCase(typeID) + '|', bool(document->SelectNode("//*[local-name()='ung']"))}};
    // An unknown class word is passed on as the class ID, so the caller must be ready for classes
    // not listed here.
    return {{classWord, typeID}};
}

} // namespace qx5
