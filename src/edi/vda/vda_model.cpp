/*
 * Presents the tree of VDA sets through the general node interface of BasicDataModel. Whole
 * messages are handed to ReadVdaData and WriteVdaData, the cursor methods move the group and
 * record indexes kept in the sets, and field access goes to TVDAField, which works on the record
 * those cursors select. So a caller positions the sets first and then reads or writes fields.
 * setPool_ holds the structure with the root in front, and must be rebuilt whenever the root
 * changes. A node of the wrong kind mostly gives a neutral answer instead of an error.
 */
#include "edi/vda/vda_model.h"

#include "edi/vda/vda_data.h"
#include "edi/vda/vda_field.h"
#include "edi/vda/vda_structure.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <utility>

namespace qx5 {
namespace {

constexpr char kNoNode[] = "<NO NODE>";

/// Whether the node has limits on that level: only a set with subordinate sets forms groups.
bool HasLevel(const Node* node, Level level) {
    return node && (level == Level::own || !node->children.empty());
}

/// Whether the node is a set that stands for records.
bool IsRecordSet(const Node* node) {
    // The root has no parent and so drops out here, as fields do.
    return node && !node->isField && node->parent;
}

} // namespace

void TVDASetDataModel::InitDataModel(int contentVer, const ModelParams& params) {
    BasicDataModel::InitDataModel(contentVer, params);
    doCrLf_ = params.HasLine("CRLF");
    // An empty root goes in at once, so that RootSet() has an element to return before a structure
    // has been read.
    SetRootSet(NewNode<TVDASet>());
}

// The pool is emptied first because Collect appends to it and derives each index from its size. It
// holds bare pointers, so none from the former tree may remain.
void TVDASetDataModel::SetRootSet(TVDASet& root) {
    setPool_.clear();
    Collect(root);
    root.ClearData();
    SetRoot(root);
}

void TVDASetDataModel::Collect(TVDASet& set) {
    // The root is not counted: it gets 0, the first set below it 0 again, the next one 1.
    set.index = setPool_.empty() ? 0 : static_cast<int>(setPool_.size()) - 1;
    setPool_.push_back(&set);
    for (Node* subSet : set.children)
        Collect(TVDASet::Of(subSet));
}

void TVDASetDataModel::ReadBlock(ValueReader& block, const TMsgInfos&, bool asSubType) {
    SetRootSet(ReadBinSet(block, *this, asSubType));
}

bool TVDASetDataModel::WriteBlock(ValueWriter& block, bool) {
    WriteBinSet(block, RootSet());
    return true;
}

bool TVDASetDataModel::ReadData(Stream& stream) {
    return ReadVdaData(stream, RootSet());
}

bool TVDASetDataModel::WriteData(Stream& stream) {
    WriteVdaData(stream, RootSet(), doCrLf_);
    return true;
}

Node* TVDASetDataModel::FindNode(AnsiView nodeName, Node& parentNode) {
    const AnsiView number = nodeName.substr(0, kVdaRecordTypeSize);
    if (number.size() < kVdaRecordTypeSize || !IsValidIntStr(number))
        return nullptr;
    TVDASet* set = FindSet(StrToInt(number), parentNode);
    const AnsiView rest = nodeName.substr(kVdaRecordTypeSize);
    if (!set || rest.empty())
        return set;
    // For "512-8" the rest is "-8" and the position 8, which is element 7 of the fields. A missing
    // hyphen or unreadable digits give 0, and that is refused like a position behind the last
    // field.
    const int position = rest.starts_with('-') ? StrToIntDef(rest.substr(1), 0) : 0;
    const bool exists = position > 0 && std::cmp_less_equal(position, set->fields.size());
    return exists ? set->fields[static_cast<std::size_t>(position - 1)] : nullptr;
}

/// From the root every set is found; from another set only those directly below it.
TVDASet* TVDASetDataModel::FindSet(int setNum, Node& parentNode) {
    if (parentNode.parent)
        return parentNode.isField ? nullptr : TVDASet::Of(&parentNode).FindSubSet(setNum);
    // If a number occurs more than once in the structure, the first in depth-first order is taken.
    // The others can be reached only through their parent set.
    const auto found = std::ranges::find(setPool_, setNum, &TVDASet::setNum);
    return found == setPool_.end() ? nullptr : *found;
}

AnsiString TVDASetDataModel::BuildFieldname(Node& node) {
    return node.isField ? TVDAField::Of(&node).GetFieldName() : IntToAnsi(TVDASet::Of(&node).setNum);
}

AnsiString TVDASetDataModel::GetNodeShortName(Node* node) {
    if (!node)
        return kNoNode;
    if (!node->parent)
        return "VDA - MESSAGE";
    return node->isField ? node->name : node->id;
}

AnsiString TVDASetDataModel::GetNodeLongName(Node* node) {
    if (!node)
        return kNoNode;
    return node->isField ? node->name : FormatAnsi("%s %d - %s", TrEdi("Set"), TVDASet::Of(node).setNum, node->name);
}

AnsiString TVDASetDataModel::GetNodeInfoStr(Node* node) {
    if (!node)
        return kNoNode;
    return node->isField ? node->description : node->name;
}

TNodeStatus TVDASetDataModel::GetNodeStatus(Node* node, Level level) {
    return HasLevel(node, level) ? node->limits[level].status : TNodeStatus::errNotSupported;
}

TNodeStatus TVDASetDataModel::GetNodeOrigStatus(Node* node, Level level) {
    return HasLevel(node, level) ? node->origLimits[level].status : TNodeStatus::errNotSupported;
}

// A field occurs once in its record, whatever the level. GetNodeOrigConstraints differs here and
// answers kErrNotSupported for fields.
int TVDASetDataModel::GetNodeConstraints(Node* node, Level level) {
    if (GetNodeIsField(node))
        return 1;
    return HasLevel(node, level) ? node->limits[level].constr : kErrNotSupported;
}

int TVDASetDataModel::GetNodeOrigConstraints(Node* node, Level level) {
    return HasLevel(node, level) && !node->isField ? node->origLimits[level].constr : kErrNotSupported;
}

// The root and fields count as present without any cursor being moved. For a set, Level::subTree
// is true even if its group has no record, while the other levels ask for a record. Level::both
// resets the group and the record cursor together.
bool TVDASetDataModel::GetNodeDataFirst(Node* node, Level level) {
    if (!IsRecordSet(node))
        return node != nullptr;
    SetNodeDataIndex(node, 0, level);
    return level == Level::subTree || TVDASet::Of(node).Record();
}

bool TVDASetDataModel::GetNodeDataNext(Node* node, Level level) {
    // The rest of the current group comes first, then the next group from its first record. Groups
    // of 2 and 1 records are visited as 0/0, 0/1, 1/0.
    if (level == Level::both)
        return GetNodeDataNext(node, Level::own) || GetNodeDataNext(node, Level::subTree);
    const int next = GetNodeDataIndex(node, level) + 1;
    if (!IsRecordSet(node) || next >= GetNodeDataCount(node, level))
        return false;
    SetNodeDataIndex(node, next, level);
    return true;
}

int TVDASetDataModel::GetNodeDataCount(Node* node, Level level) {
    if (!IsRecordSet(node))
        return node ? 1 : 0;
    TVDASet& set = TVDASet::Of(node);
    // The level that was not asked for is set to 0, so the maximum picks the other. For
    // Level::both the result is the larger of the two counts, not the number of all records: 3
    // groups with 2 records in the current one give 3.
    const std::size_t groups = level == Level::own ? 0 : set.Groups().groups.size();
    const std::size_t records = level == Level::subTree ? 0 : set.Group().records.size();
    return static_cast<int>(std::max(groups, records));
}

int TVDASetDataModel::GetNodeDataIndex(Node* node, Level level) {
    if (!node)
        return -1;
    // A field has no cursor of its own. It shares the group cursor of its set, so setting an index
    // on a field moves the whole set.
    if (node->isField)
        return GetNodeDataIndex(node->parent, Level::subTree);
    TVDASet& set = TVDASet::Of(node);
    return static_cast<int>(level == Level::own ? set.Group().recIndex : set.Groups().index);
}

// An index out of range is ignored and the cursor stays where it was.
void TVDASetDataModel::SetNodeDataIndex(Node* node, int index, Level level) {
    if (!node || index < 0)
        return;
    if (node->isField)
        return SetNodeDataIndex(node->parent, index, Level::subTree);
    TVDASet& set = TVDASet::Of(node);
    const auto wanted = static_cast<std::size_t>(index);
    if (level == Level::own) {
        if (wanted < set.Group().records.size())
            set.Group().recIndex = wanted;
    } else if (wanted < set.Groups().groups.size()) {
        set.Groups().index = wanted;
        // Group() follows the group index, so this has to come after the line above to reset the
        // newly chosen group.
        set.Group().recIndex = 0;
    }
}

// The answer is the cursor's index after the addition, or -1 if nothing was added. Any level but
// Level::own adds a group.
int TVDASetDataModel::AddNodeData(Node* node, Level level) {
    if (!IsRecordSet(node))
        return -1;
    TVDASet& set = TVDASet::Of(node);
    return (level == Level::own ? set.AddRecord() : set.AddGroup()) ? GetNodeDataIndex(node, level) : -1;
}

bool TVDASetDataModel::AppendNodeData(Node* node) {
    if (!IsRecordSet(node))
        return false;
    TVDASet& set = TVDASet::Of(node);
    if (set.Record())
        set.AddGroup(); // where it can, so that each record keeps its own subordinate records
    // If no further group could be opened, the record joins the current one. A set without a
    // record also gets here directly and fills the group it has.
    return set.AddRecord();
}

bool TVDASetDataModel::GetFieldDataIsEmpty(Node* node) {
    return !node || (node->isField ? TVDAField::Of(node).IsEmpty() : !TVDASet::Of(node).Record());
}

AnsiString TVDASetDataModel::GetFieldDataAsStr(Node* node, FieldTextOptions options) {
    if (!GetNodeIsField(node))
        return {};
    const TVDAField& field = TVDAField::Of(node);
    // The raw text skips the conversion, so it keeps leading zeros and does not throw for a
    // garbled number.
    const AnsiString text = options.ignoreFieldType ? AnsiString(field.RawText()) : field.GetDataAsStr();
    return options.trim ? Trim(text) : text;
}

std::int64_t TVDASetDataModel::GetFieldDataAsInt(Node* node) {
    return GetNodeIsField(node) ? TVDAField::Of(node).GetDataAsInt() : 0;
}

double TVDASetDataModel::GetFieldDataAsFlt(Node* node) {
    return GetNodeIsField(node) ? TVDAField::Of(node).GetDataAsFxd() : 0;
}

DateTime TVDASetDataModel::GetFieldDataAsDateTime(Node* node) {
    return GetNodeIsField(node) ? TVDAField::Of(node).GetDataAsDateTime() : DateTime();
}

void TVDASetDataModel::SetFieldData(Node* node, AnsiView value) {
    if (GetNodeIsField(node))
        TVDAField::Of(node).SetText(value);
}

void TVDASetDataModel::SetFieldDataFromFlt(Node* node, double value) {
    if (GetNodeIsField(node))
        TVDAField::Of(node).SetNumber(value);
}

void TVDASetDataModel::SetFieldDataFromDateTime(Node* node, DateTime value) {
    if (GetNodeIsField(node))
        TVDAField::Of(node).SetDateTime(value);
}

/// The keys of code lists and tables do not have the blanks that fill a field.
AnsiString TVDASetDataModel::LookUpFieldData(Node* node) {
    IDictionary* dictionary = GetNodeIsField(node) ? node->dictInfo.Get() : nullptr;
    if (!dictionary)
        return {};
    // The raw bytes serve as key because the typed text would change it: "007" in an integer field
    // would be looked up as "7".
    const auto keyOf = [this](Node* field) { return TrimRight(GetFieldDataAsStr(field, {.ignoreFieldType = true})); };
    return dictionary->LookUp(keyOf(node), node->dictInfo.lookUpParams,
                              [&](AnsiView fieldName) { return keyOf(GetNode(fieldName)); });
}

} // namespace qx5
