/*
 * Stores a tree of sets and their fields as a flat run of values and builds it again from them.
 * The values carry no labels, so the read and write functions must agree in order and in kind of
 * integer, and a change to one needs the same change in its partner. A set comes as its names,
 * five integers, the list of its fields and the list of its subordinate sets, each of which
 * repeats this layout. Reading joins the nodes through AddField and AddSubSet, so list order
 * decides byte offsets and the places of the sets.
 */
#include "edi/vda/vda_structure.h"

#include "edi/vda/vda_field.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr AnsiView kNoDictionary = "<NODICT>";
constexpr int kMaxDecimals = 18;

void ReadNames(ValueReader& reader, Node& node) {
    node.id = reader.ReadString();
    node.name = reader.ReadString();
    node.description = reader.ReadString();
}

void WriteNames(ValueWriter& writer, const Node& node) {
    writer.WriteString(node.id);
    writer.WriteString(node.name);
    writer.WriteString(node.description);
}

// Reads a flag and, when it is true, the source behind it. With `asSubType`, or for a constant,
// that source is also kept as the original one.
void ReadRule(ValueReader& reader, Node& field, int contentVersion, bool asSubType) {
    const bool isConstant = field.typeInfo.fieldType == TFieldType::ftConstant;
    if (reader.ReadBoolean())
        field.source = ReadAndCreateNodeSource(reader, contentVersion);
    // A constant always ends up with a source: where the flag was false, one is made from its
    // `constStr`. WriteField then stores that field with the flag true and the source behind it.
    if (isConstant && !field.source)
        field.source = std::make_shared<TNodeSourceConstant>(field.typeInfo.constStr);
    if (isConstant || asSubType)
        field.origSource = field.source;
}

TVDAField& ReadField(ValueReader& reader, BasicDataModel& model, bool asSubType) {
    auto& field = model.NewNode<TVDAField>();
    ReadNames(reader, field);
    field.typeInfo = reader.ReadTypeInfo();
    if (field.typeInfo.digits < 0 || field.typeInfo.digits > kMaxDecimals)
        reader.Fail(TrEdi("A field has too many decimals"));
    // The marker stands alone: the two parameter strings follow only a real dictionary name, so
    // reading them after the marker would shift every later value.
    if (AnsiString dictName = reader.ReadString(); dictName != kNoDictionary) {
        field.dictInfo.dictName = std::move(dictName);
        field.dictInfo.initParams = reader.ReadString();
        field.dictInfo.lookUpParams = reader.ReadString();
    }
    // The status of a field is a raw 32-bit value, while ReadBinSet takes the status of a set with
    // ReadInteger.
    field.limits.own.status = static_cast<TNodeStatus>(reader.ReadRawInt32());
    field.origLimits = field.limits;
    field.dataChars = static_cast<TFieldDataChars>(reader.ReadRawInt32());
    field.size = reader.ReadInteger();
    ReadRule(reader, field, model.GetUsedContentVersion(), asSubType);
    return field;
}

void WriteField(ValueWriter& writer, const Node& field) {
    WriteNames(writer, field);
    writer.WriteTypeInfo(field.typeInfo);
    if (field.dictInfo.dictName.empty()) {
        writer.WriteString(kNoDictionary);
    } else {
        writer.WriteString(field.dictInfo.dictName);
        writer.WriteString(field.dictInfo.initParams);
        writer.WriteString(field.dictInfo.lookUpParams);
    }
    writer.WriteRawInt32(static_cast<int>(field.limits.own.status));
    writer.WriteRawInt32(static_cast<int>(field.dataChars));
    writer.WriteInteger(field.size);
    writer.WriteBoolean(field.source != nullptr);
    if (field.source)
        WriteNodeSource(writer, *field.source);
}

} // namespace

TVDASet& ReadBinSet(ValueReader& reader, BasicDataModel& model, bool asSubType) {
    auto& set = model.NewNode<TVDASet>();
    ReadNames(reader, set);
    set.limits.own.status = static_cast<TNodeStatus>(reader.ReadInteger());
    set.setNum = reader.ReadInteger();
    set.limits.own.constr = reader.ReadInteger();
    set.limits.subTree.constr = reader.ReadInteger();
    set.limits.subTree.status = static_cast<TNodeStatus>(reader.ReadInteger());
    // Copied once all four limits are in, so that the original limits match what was read.
    set.origLimits = set.limits;
    for (reader.ReadListBegin(); reader.NextListItem();)
        if (!set.AddField(ReadField(reader, model, asSubType)))
            reader.Fail(Format(TrEdi("The fields of record %d do not fit into 128 bytes"), set.setNum));
    for (reader.ReadListBegin(); reader.NextListItem();)
        set.AddSubSet(ReadBinSet(reader, model, asSubType));
    return set;
}

void WriteBinSet(ValueWriter& writer, const TVDASet& set) {
    const bool isLeaf = set.children.empty();
    WriteNames(writer, set);
    writer.WriteInteger(static_cast<int>(set.limits.own.status));
    writer.WriteInteger(set.setNum);
    writer.WriteInteger(set.limits.own.constr);
    // A set without subordinate sets has no limits for groups, so a fixed value fills both places
    // and the count of integers stays at five. Reading takes it over as it stands; AddGroup turns
    // such a set away before it looks at the limit.
    writer.WriteInteger(isLeaf ? kErrNotSupported : set.limits.subTree.constr);
    writer.WriteInteger(isLeaf ? kErrNotSupported : static_cast<int>(set.limits.subTree.status));
    writer.WriteListBegin();
    for (const Node* field : set.fields)
        WriteField(writer, *field);
    writer.WriteListEnd();
    writer.WriteListBegin();
    for (Node* subSet : set.children)
        WriteBinSet(writer, TVDASet::Of(subSet));
    writer.WriteListEnd();
}

} // namespace qx5
