/*
 * Serves XML messages through the common data model interface, by a schema tree that is bound to
 * an XML document. LoadSchema builds the tree; each node then points at a current occurrence in
 * the data, which the index methods move and the reading and writing methods use. The nodes refer
 * to both schema_ and data_, so a new data document calls for a new Bind. Mapping rules live in
 * the schema's attributes and are put there just before it is stored.
 */
#include "edi/xml/xml_model.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/field_length.h"
#include "edi/model/value_writer.h"
#include "edi/xml/proc_instr.h"
#include "edi/xml/schema_reader.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "platform/xml/xml_parse_error.h"

namespace qx5 {
namespace {

constexpr std::string_view kDictionaryMark = "Dictionary=";

// Catches parse errors only. The caller decides what none means: LoadSchema throws, and ReadData
// goes on with an empty document.
std::optional<XmlDocument> ParseOrLog(BytesView text) {
    try {
        return XmlDocument::Parse(text);
    } catch (const EXmlParseError& error) {
        SysWatch().Error(error.Describe(TrEdi("XML parser error in line %d at %d: \"%s\" (%s)"), text));
        return std::nullopt;
    }
}

// A limit of -1 is never full. 5 is full at five occurrences and -3 at three, and 0 is full from
// the start.
bool IsFull(const TDMXMLNode& node) {
    return node.limits.own.constr != -1 && node.Count() >= std::abs(node.limits.own.constr);
}

void StoreRules(const TDMXMLNode& node) {
    for (const TDMXMLNode* member : node.members) {
        const std::string rule = member->source ? ToUtf8(WriteNodeSource(member->source.get())) : std::string();
        // Has to come before the members. An element with simple content can share its declaration
        // with its text: the element's rule is empty then, and the text's rule must be written
        // over it, not the other way round.
        SetAttribute(member->RuleHolder(), "nodesource", rule);
        StoreRules(*member);
    }
}

} // namespace

std::string IdentifyXML(Stream& stream) {
    return GetXMLFromStream(stream) ? kClassXml : "";
}

void TDataModel_XML::InitDataModel(int contentVer, const ModelParams& params) {
    BasicDataModel::InitDataModel(contentVer, params);
    writeProcInstrs_ = params.IsOn("WriteProcessingInstructions");
}

bool TDataModel_XML::StructImportFromTxt(Stream& text, const TMsgInfos& info) {
    LoadSchema(text.ReadAll(), info);
    StructureLoaded();
    return true;
}

void TDataModel_XML::ReadBlock(ValueReader& block, const TMsgInfos& info, bool) {
    LoadSchema(block.ReadRest(), info);
}

void TDataModel_XML::LoadSchema(BytesView text, const TMsgInfos& info) {
    auto schema = ParseOrLog(text);
    if (!schema)
        SysWatch().RaiseError(TrEdi("Fatal error while loading XSD."));
    TDMXMLNode& root = BuildDMNodeTree(*schema, *this);
    // The nodes hold handles into this document. It is moved, because a copy would leave them
    // pointing into the other one.
    schema_ = std::move(*schema);
    typeID_ = info.typeID;
    targetNS_ = GetAttribute("targetNamespace", schema_.Root());
    // Binds to the document at hand, so that data can be built up without a ReadData before.
    root.Bind(data_.Node());
    SetRoot(root);
}

bool TDataModel_XML::WriteBlock(ValueWriter& block, bool) {
    if (!GetRootNode())
        return false;
    // The rules live in the nodes until now, and ToXml would write the schema without their
    // changes.
    StoreRules(Of(GetRootNode()));
    block.WriteRaw(schema_.ToXml());
    return true;
}

bool TDataModel_XML::ReadData(Stream& stream) {
    auto document = ParseOrLog(stream.ReadAll());
    const bool parsed = document.has_value();
    // Failed parsing leaves an empty document, so no data of the previous message remains. The
    // tree is bound again in either case, as its handles belong to the replaced document.
    data_ = parsed ? std::move(*document) : XmlDocument();
    if (GetRootNode())
        Of(GetRootNode()).Bind(data_.Node());
    return parsed;
}

bool TDataModel_XML::WriteData(Stream& stream) {
    if (GetRootNode())
        FillMandatoryFields(Of(GetRootNode()));
    // No partner is given, so one that the document already carries stays.
    if (writeProcInstrs_)
        SetProcInstr(data_, {.typeID = typeID_, .date = ProcInstrToday()});
    SaveXMLFormatted(data_, stream, true);
    stream.Seek(0);
    return true;
}

// Goes through each occurrence, since what is missing can differ from one to the next. Only fields
// are added: a group without occurrence has a count of 0, so the loop does not run and its fields
// stay out as well. Members of a choice are left alone, because adding them all would break the
// choice.
void TDataModel_XML::FillMandatoryFields(TDMXMLNode& node) {
    for (int i = 0; i < node.Count(); ++i) {
        node.SetDataPointer(i);
        for (TDMXMLNode* member : node.members) {
            if (!member->isField)
                FillMandatoryFields(*member);
            else if (member->Count() == 0 && !member->isAlternative &&
                     member->limits.own.status == TNodeStatus::stMandatory)
                member->AddData(targetNS_);
        }
    }
    // The loop ends on the last occurrence; this goes back to the first. With a single one the
    // pointer is there already.
    if (node.Count() > 1)
        node.SetDataPointer(0);
}

void TDataModel_XML::SetNodeSource(Node* node, std::unique_ptr<TNodeSource> source) {
    if (node)
        ReplaceNodeSource(*node, std::move(source));
}

// For Level::own the pointer does not move, and the result only tells whether there is a current
// occurrence.
bool TDataModel_XML::GetNodeDataFirst(Node* node, Level level) {
    SetNodeDataIndex(node, 0, level);
    return GetNodeDataIndex(node, level) == 0;
}

bool TDataModel_XML::GetNodeDataNext(Node* node, Level level) {
    const int index = GetNodeDataIndex(node, level);
    if (level == Level::own || index < 0 || index + 1 >= Of(node).Count())
        return false;
    Of(node).SetDataPointer(index + 1);
    return true;
}

int TDataModel_XML::GetNodeDataCount(Node* node, Level level) {
    const int count = node ? Of(node).Count() : 0;
    return level == Level::own ? std::min(count, 1) : count;
}

// -1 means no occurrence. Level::own turns any other index into 0: the fourth occurrence has index
// 3, but 0 as its own.
int TDataModel_XML::GetNodeDataIndex(Node* node, Level level) {
    const int index = node ? Of(node).DataPointer() : -1;
    return level == Level::own ? std::min(index, 0) : index;
}

void TDataModel_XML::SetNodeDataIndex(Node* node, int index, Level level) {
    if (node && level != Level::own)
        Of(node).SetDataPointer(index);
}

int TDataModel_XML::AddNodeData(Node* node, Level level) {
    if (!node || level == Level::own)
        return node ? Of(node).DataPointer() : -1;
    // When the parent's occurrence has no room left, a new one of the parent is added first, and
    // so on upwards. With a limit of 1, a second value for a field of an order line thus opens a
    // second line. Above the root there is no node, which gives -1.
    if (IsFull(Of(node)) && AddNodeData(node->parent, level) < 0)
        return -1;
    return Of(node).AddData(targetNS_);
}

// Unlike AddNodeData it never adds a parent: a full node gives false.
bool TDataModel_XML::AppendNodeData(Node* node) {
    return node && !IsFull(Of(node)) && Of(node).AddData(targetNS_) >= 0;
}

AnsiString TDataModel_XML::GetFieldDataAsStr(Node* node, FieldTextOptions options) {
    if (!node)
        return {};
    const TDMXMLNode& field = Of(node);
    const XmlNode element = field.CurrentDataNode();
    // For an attribute the current data node is the element that carries it, so the value is
    // fetched by name.
    const AnsiString text =
        ToAnsi(field.nodeType == TDMNodeType::dntAttribute ? GetAttribute(field.tagName, element) : element.Text());
    return options.trim ? Trim(text) : text;
}

DateTime TDataModel_XML::GetFieldDataAsDateTime(Node* node) {
    return GetFieldDataIsEmpty(node) ? DateTime() : StrToDateTime(GetFieldDataAsStr(node, {.trim = true}));
}

void TDataModel_XML::SetFieldData(Node* node, AnsiView value) {
    // The cut is made on the ANSI text, before UTF-8 can turn one character into several bytes.
    if (GetNodeIsField(node))
        StoreText(Of(node), ToUtf8(CutToFieldLength(value, node->size, node->id)));
}

void TDataModel_XML::SetFieldDataFromDateTime(Node* node, DateTime value) {
    if (GetNodeIsField(node))
        StoreText(Of(node), DateTimeToStr(value));
}

void TDataModel_XML::StoreText(TDMXMLNode& node, std::string_view text) {
    // Makes an occurrence when there is no current one. If that fails, the value is dropped
    // without a message.
    if (node.DataPointer() < 0 && node.AddData(targetNS_) < 0)
        return;
    if (node.nodeType == TDMNodeType::dntAttribute)
        SetAttribute(node.CurrentDataNode(), node.tagName, text);
    else
        node.CurrentDataNode().SetText(text);
}

AnsiString TDataModel_XML::LookUpFieldData(Node* node) {
    const TCodeList* list = GetFieldCodeObj(node);
    return list ? list->Value(GetFieldDataAsStr(node)) : AnsiString();
}

// The annotation names the dictionary, as in "Dictionary=Country". It is built at first use and
// kept even when empty, so a missing one is not searched again. The pointer stays valid as others
// are added, because a std::map does not move its elements.
const TCodeList* TDataModel_XML::GetFieldCodeObj(Node* node) {
    const std::string info = node ? Trim(Of(node).xsdNode.Child("annotation").Child("appinfo").Text()) : "";
    if (!info.starts_with(kDictionaryMark))
        return nullptr;
    const std::string dictionaryID = info.substr(kDictionaryMark.size());
    auto found = dictionaries_.find(dictionaryID);
    if (found == dictionaries_.end())
        found = dictionaries_.emplace(dictionaryID, BuildDictionary(dictionaryID)).first;
    return found->second.Entries().empty() ? nullptr : &found->second;
}

TCodeList TDataModel_XML::BuildDictionary(const std::string& dictionaryID) const {
    TCodeList list(ToAnsi(dictionaryID));
    const XmlNode holder = schema_.SelectNode("/*/*[@name='Dictionary']//*[@name=" + XPathLiteral(dictionaryID) + "]");
    // Finds the first "item" and then takes all siblings after it. An entry fixed="DE=Germany" is
    // split at its first "=" and passed as "Germany" and "DE"; one without "=" is left out.
    for (XmlNode item = holder.SelectNode(".//xs:element[@name='item']"); item; item = item.NextSibling()) {
        const AnsiString entry = ToAnsi(GetAttribute("fixed", item));
        if (const std::size_t equals = entry.find('='); equals != AnsiString::npos)
            list.AddItem(entry.substr(equals + 1), entry.substr(0, equals));
    }
    return list;
}

} // namespace qx5
