/*
 * Reads and writes the tree of EDIFACT structure nodes as a stream of nested records. A record
 * holds the class name, limits, ID, name and description, then either the data of a field or a
 * list of positions; groups and higher kinds add a list of children, messages and higher kinds
 * also a footer. ReadRecord and WriteElementRecord walk this layout recursively and must stay in
 * step. The numeric order of EdiKind decides which parts a record has.
 */
#include "edi/edifact/element_record.h"

#include "platform/format.h"

#include <algorithm>
#include <array>

namespace qx5 {
namespace {

using enum EdiKind;

/// In the order of `EdiKind`.
constexpr std::array<AnsiView, 7> kClassNames = {"TEdiDataElement", "TEdiCDElement", "TEdiSegment", "TEdiSegGroup",
                                                 "TEdiMessage",     "TEdiMsgGroup",  "TEdiFrame"};

/// Short values are padded to an exact length, so a garbled one must not be taken at its word.
constexpr int kMaxExactLength = 9999;

// Null passes through, so calls can be chained down a tree that ends early.
const TEdiElement* FirstChild(const TEdiElement* parent) {
    return !parent || parent->children.empty() ? nullptr : &TEdiElement::Of(parent->children.front());
}

// Looks only at the first child of each level: root, frame, an optional message group, message. A
// non-null `inner` implies a non-null `envelope`, which is why the last line may dereference both.
bool HasFrameWithMessage(const TEdiElement& root) {
    const TEdiElement* envelope = FirstChild(&root);
    const TEdiElement* inner = FirstChild(envelope);
    if (inner && inner->Kind() == msgGroup)
        inner = FirstChild(inner);
    return inner && inner->Kind() == message && envelope->Kind() == frame;
}

// ReadField consumes these values in the same order. The dictionary name is not written, because
// the reader sets it to a constant.
void WriteField(ValueWriter& writer, const TEdiElement& field) {
    writer.WriteTypeInfo(field.typeInfo);
    writer.WriteString(field.dictInfo.lookUpParams);
    writer.WriteInteger(field.size);
    writer.WriteInteger(static_cast<int>(field.dataChars));
    writer.WriteBoolean(field.source != nullptr);
    if (field.source)
        WriteNodeSource(writer, *field.source);
    writer.WriteBoolean(field.dictInfo.dict != nullptr);
}

// Writes four limit values, each as a pair of current and original, which ReadLimits expects from
// block version 1 on. For segments and higher kinds the original status in the first pair comes
// from the subtree limits instead of the node's own.
void WriteLimits(ValueWriter& writer, const TEdiElement& element) {
    const auto writePair = [&](auto current, auto original) {
        writer.WriteInteger(static_cast<int>(current));
        writer.WriteInteger(static_cast<int>(original));
    };
    const NodeLevels& now = element.limits;
    const NodeLevels& orig = element.origLimits;
    writePair(element.Occurs().status, (element.Kind() >= segment ? orig.subTree : orig.own).status);
    writePair(now.own.constr, orig.own.constr);
    writePair(now.subTree.status, orig.subTree.status);
    writePair(now.subTree.constr, orig.subTree.constr);
}

} // namespace

// A stream that does not start with an integer counts as version 0, whose limits are single values
// instead of pairs.
ElementRecordReader::ElementRecordReader(ValueReader& reader, OccurrenceModel& model)
    : reader_(reader), model_(model), fileVer_(reader.NextIsInteger() ? reader.ReadInteger() : 0) {}

TEdiElement& ElementRecordReader::ReadRoot() {
    reader_.ReadString(); // the class name; the root is a group in any case
    TEdiElement& root = ReadRecord(segGroup);
    if (!HasFrameWithMessage(root))
        reader_.Fail(TrEdi("The structure has no interchange with a message"));
    return root;
}

// Unlike ReadRecord, this also links children whose own status is stNotused.
void ElementRecordReader::ReadBody(TEdiElement& message) {
    for (reader_.ReadListBegin(); reader_.NextListItem();)
        message.AddChild(ReadElement(segment, segGroup));
}

/// A record whose kind must lie between `first` and `last`.
TEdiElement& ElementRecordReader::ReadElement(EdiKind first, EdiKind last) {
    const AnsiString className = reader_.ReadString();
    const auto found = std::ranges::find(kClassNames, className);
    if (found == kClassNames.end())
        throw EReadError(Format("%s ist keine EDIFACT-Struktur-Klasse", className));
    // The position in the table is the kind: "TEdiSegGroup" is found at index 3 and becomes
    // segGroup.
    const auto kind = static_cast<EdiKind>(found - kClassNames.begin());
    if (kind < first || kind > last)
        reader_.Fail(Format(TrEdi("\"%s\" is out of place"), className));
    return ReadRecord(kind);
}

TEdiElement& ElementRecordReader::ReadRecord(EdiKind kind) {
    auto& element = model_.NewNode<TEdiElement>(model_.Store(), kind);
    ReadLimits(element);
    element.id = reader_.ReadString();
    element.name = reader_.ReadString();
    element.description = reader_.ReadString();
    if (kind == dataElement) {
        ReadField(element);
        return element;
    }
    // Inside a composite only data elements are accepted, so composites cannot nest; the other
    // kinds accept both.
    for (reader_.ReadListBegin(); reader_.NextListItem();)
        element.AddElement(ReadElement(dataElement, kind == composite ? dataElement : composite));
    // An unused child is still read in full, since the stream has to move past it, but it is not
    // linked to its parent.
    if (kind >= segGroup)
        for (reader_.ReadListBegin(); reader_.NextListItem();)
            if (TEdiElement& child = ReadElement(segment, frame); child.limits.own.status != TNodeStatus::stNotused)
                element.AddChild(child);
    if (kind >= message)
        element.SetFooter(ReadElement(segment, segment));
    return element;
}

void ElementRecordReader::ReadLimits(TEdiElement& element) {
    for (NodeLimits* limits : {&element.limits.own, &element.limits.subTree}) {
        limits->status = static_cast<TNodeStatus>(ReadLimitValue());
        limits->constr = ReadLimitValue();
    }
    element.origLimits = element.limits;
}

/// From version 1 on the base message's value follows; but what a model has read is the base of its own changes.
int ElementRecordReader::ReadLimitValue() {
    const int value = reader_.ReadInteger();
    if (fileVer_ >= 1)
        reader_.ReadInteger();
    return value;
}

void ElementRecordReader::ReadField(TEdiElement& field) {
    field.typeInfo = reader_.ReadTypeInfo();
    field.dictInfo.dictName = "EdifactCD";
    field.dictInfo.lookUpParams = reader_.ReadString();
    field.size = reader_.ReadInteger();
    // A negative size stands for an exact length: -9999 still passes, -10000 fails. Positive sizes
    // are not bounded here.
    if (field.size < -kMaxExactLength)
        reader_.Fail(TrEdi("A field is too long"));
    field.dataChars = static_cast<TFieldDataChars>(reader_.ReadInteger());
    if (reader_.ReadBoolean())
        field.source = ReadAndCreateNodeSource(reader_, model_.GetUsedContentVersion());
    reader_.ReadBoolean(); // whether a dictionary was open at the time of writing
}

// Writes no block version. Because the limits go out in pairs, the reader must find a version of 1
// or more ahead of the first record.
void WriteElementRecord(ValueWriter& writer, const TEdiElement& element) {
    writer.WriteString(kClassNames[static_cast<std::size_t>(element.Kind())]);
    WriteLimits(writer, element);
    writer.WriteString(element.id);
    writer.WriteString(element.name);
    writer.WriteString(element.description);
    if (element.Kind() == dataElement)
        return WriteField(writer, element);
    writer.WriteListBegin();
    for (const TEdiElement* position : element.Positions())
        WriteElementRecord(writer, *position);
    writer.WriteListEnd();
    if (element.Kind() >= segGroup)
        WriteSubSegmentRecords(writer, element);
    if (element.Kind() >= message)
        WriteElementRecord(writer, element.Footer());
}

// The bare list has the form that ReadBody expects, without a record for the group itself.
void WriteSubSegmentRecords(ValueWriter& writer, const TEdiElement& group) {
    writer.WriteListBegin();
    for (Node* child : group.children)
        WriteElementRecord(writer, TEdiElement::Of(child));
    writer.WriteListEnd();
}

} // namespace qx5
