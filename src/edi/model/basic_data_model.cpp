/*
 * Implements what data models share: finding nodes by name, reading and changing their properties,
 * and converting field data. Names are resolved step by step from a start node, and the hits are
 * remembered until the root changes. Changes that make the model count as modified go through
 * MarkModified(), which also calls the hook; the nodes' sources report there as well. The getters
 * of node properties accept a null node and answer with an empty, zero or not-supported result.
 */
#include "edi/model/basic_data_model.h"

#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <cmath>

namespace qx5 {

void BasicDataModel::ReadStructure(ValueReader& block, const TMsgInfos& info, bool asSubType) {
    contentVersion_ = info.contentVersion;
    ReadBlock(block, info, asSubType);
    // Last, because it hooks the sources of the nodes just read and clears the modified flag that
    // reading may have set.
    StructureLoaded();
}

bool BasicDataModel::WriteStructure(ValueWriter& block, bool subSetInfo) {
    const bool written = WriteBlock(block, subSetInfo);
    // After a failed write the modified flag stays as it was.
    if (written)
        modified_ = false;
    return written;
}

bool BasicDataModel::StructImportFromTxt(Stream&, const TMsgInfos&) {
    throw Exception("Not implemented!");
}

Node* BasicDataModel::GetNode(AnsiView nodeName, Node* parentNode) {
    Node* start = parentNode ? parentNode : root_;
    if (!start)
        return nullptr;
    // Kept per start node, since the same name can lead to different nodes below different
    // parents.
    auto& known = resolved_[start];
    if (const auto found = known.find(nodeName); found != known.end())
        return found->second;
    Node* node = FindNode(nodeName, *start);
    // A miss is not remembered, so a node that appears later can still be found.
    if (node)
        known.emplace(nodeName, node);
    return node;
}

Node* BasicDataModel::FindNode(AnsiView nodeName, Node& parentNode) {
    Node* node = nodeName.empty() ? nullptr : &parentNode;
    // "711|712#2" asks for the first "711" and from there for the second "712". Without '#' the
    // number is 1; "#0" or a number that cannot be read gives 0 and thus null, which the remaining
    // steps pass on.
    for (const AnsiString& part : SplitStrings(nodeName, "|")) {
        const AnsiView step = part;
        const std::size_t mark = step.find('#');
        const int num = mark == AnsiView::npos ? 1 : StrToIntDef(step.substr(mark + 1), 0);
        node = node && num > 0 ? FindStep(*node, step.substr(0, mark), num) : nullptr;
    }
    return node;
}

std::span<Node* const> BasicDataModel::EnumChildNodes(Node* node) {
    return node ? node->children : std::span<Node* const>();
}

std::span<Node* const> BasicDataModel::EnumFields(Node* node) {
    return node ? node->fields : std::span<Node* const>();
}

AnsiString BasicDataModel::GetFieldname(Node* node) {
    if (!node)
        return {};
    if (const auto found = fieldnames_.find(node); found != fieldnames_.end())
        return found->second;
    return fieldnames_[node] = BuildFieldname(*node);
}

int BasicDataModel::GetNodeSize(Node* node) {
    if (!node)
        return 0;
    return node->isField ? node->size : static_cast<int>(node->fields.size());
}

TNodeStatus BasicDataModel::GetNodeStatus(Node* node, Level level) {
    return node ? node->limits[level].status : TNodeStatus::errNotSupported;
}

void BasicDataModel::SetNodeStatus(Node* node, Level level, TNodeStatus status) {
    if (!node)
        return;
    node->limits[level].status = status;
    MarkModified();
}

int BasicDataModel::GetNodeConstraints(Node* node, Level level) {
    return node ? node->limits[level].constr : kErrNotSupported;
}

void BasicDataModel::SetNodeConstraints(Node* node, Level level, int constr) {
    if (!node)
        return;
    node->limits[level].constr = constr;
    MarkModified();
}

TNodeStatus BasicDataModel::GetNodeOrigStatus(Node* node, Level level) {
    return node ? node->origLimits[level].status : TNodeStatus::errNotSupported;
}

void BasicDataModel::SetNodeOrigStatus(Node* node, Level level, TNodeStatus status) {
    // Changing the original limits does not mark the model as modified, unlike SetNodeStatus.
    if (node)
        node->origLimits[level].status = status;
}

int BasicDataModel::GetNodeOrigConstraints(Node* node, Level level) {
    return node ? node->origLimits[level].constr : kErrNotSupported;
}

void BasicDataModel::SetNodeOrigConstraints(Node* node, Level level, int constr) {
    if (node)
        node->origLimits[level].constr = constr;
}

TFieldDataChars BasicDataModel::GetFieldDataChars(Node* node) {
    return GetNodeIsField(node) ? node->dataChars : TFieldDataChars::fdcNone;
}

void BasicDataModel::SetFieldDataChars(Node* node, TFieldDataChars chars) {
    if (!GetNodeIsField(node))
        return;
    node->dataChars = chars;
    MarkModified();
}

const TFieldTypeInfo& BasicDataModel::GetFieldTypeInfo(Node* node) {
    // Static, because the method returns a reference that must outlive the call.
    static const TFieldTypeInfo kPlainText;
    return node ? node->typeInfo : kPlainText;
}

void BasicDataModel::SetNodeSource(Node* node, std::unique_ptr<TNodeSource> source) {
    if (!GetNodeIsField(node))
        return;
    // An original source that is the one now being replaced goes with it; a different one stays.
    if (node->origSource == node->source)
        node->origSource = nullptr;
    ReplaceNodeSource(*node, std::move(source));
}

void BasicDataModel::ReplaceNodeSource(Node& node, std::unique_ptr<TNodeSource> source) {
    // Before the move, which leaves source empty.
    Watch(source.get());
    node.source = std::move(source);
    MarkModified();
}

bool BasicDataModel::SetNodeViewTag(Node* node, std::any viewTag) {
    if (node)
        node->viewTag = std::move(viewTag);
    return node != nullptr;
}

std::int64_t BasicDataModel::GetFieldDataAsInt(Node* node) {
    // The stored digits are converted without applying the field type, unlike in
    // GetFieldDataAsFlt.
    return GetFieldDataIsEmpty(node) ? 0 : StrToInt64(GetFieldDataAsStr(node, {.trim = true, .ignoreFieldType = true}));
}

double BasicDataModel::GetFieldDataAsFlt(Node* node) {
    return GetFieldDataIsEmpty(node) ? 0 : StrToFloat(GetFieldDataAsStr(node, {.trim = true}));
}

double BasicDataModel::GetFieldDataAsFxd(Node* node) {
    // Four decimals: 1.23456 becomes 12345.6, then 12346, then 1.2346.
    return std::nearbyint(GetFieldDataAsFlt(node) * 10000) / 10000;
}

void BasicDataModel::SetFieldDataFromInt(Node* node, std::int64_t value) {
    SetFieldData(node, IntToAnsi(value));
}

void BasicDataModel::SetFieldDataFromFlt(Node* node, double value) {
    SetFieldData(node, ToAnsi(FloatToStr(value)));
}

AnsiString BasicDataModel::LookUpFieldData(Node* node) {
    IDictionary* dictionary = GetNodeIsField(node) ? node->dictInfo.Get() : nullptr;
    if (!dictionary)
        return {};
    // The dictionary gets the stored text, untouched by the field type. Other fields it asks for
    // by name are looked up from the root.
    const auto storedText = [this](Node* field) { return GetFieldDataAsStr(field, {.ignoreFieldType = true}); };
    return dictionary->LookUp(storedText(node), node->dictInfo.lookUpParams,
                              [&](AnsiView fieldName) { return storedText(GetNode(fieldName)); });
}

const TCodeList* BasicDataModel::GetFieldCodeObj(Node* node) {
    IDictionary* dictionary = GetNodeIsField(node) ? node->dictInfo.Get() : nullptr;
    return dictionary ? dictionary->GetCodeObject(node->dictInfo.lookUpParams) : nullptr;
}

void BasicDataModel::SetRoot(Node& root) {
    root_ = &root;
    // The remembered nodes were found below the old root.
    resolved_.clear();
}

void BasicDataModel::StructureLoaded() {
    for (const auto& node : nodes_)
        Watch(node->source.get());
    modified_ = false;
}

void BasicDataModel::MarkModified() {
    modified_ = true;
    // Called at every change, not just the first.
    if (onModified_)
        onModified_(*this);
}

void BasicDataModel::Watch(TNodeSource* source) {
    // The hook keeps a pointer to this model, so a source must not report changes once the model
    // is gone.
    if (source)
        source->SetOnChange([this] { MarkModified(); });
}

} // namespace qx5
