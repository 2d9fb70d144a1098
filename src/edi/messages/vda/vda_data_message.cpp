/*
 * Reads a VDA message into a data model and turns its fields into text and numbers for printouts.
 * Record and field numbers become node names, which the model resolves to nodes; the getters then
 * read the record that is current there. Text passes from the stored value or the dictionary
 * through zero stripping to markup escaping. The ForEach methods move the current record through
 * one shared walk, so what a getter returns inside a visit depends on the walks around it.
 */
#include "edi/messages/vda/vda_data_message.h"

#include "common/printing/print_markup.h"
#include "edi/model/definition_files.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "platform/position_keeper.h"

namespace qx5 {
namespace {

/// One zero stays in front of the end or a decimal separator.
std::string WithoutLeadingZeros(std::string number) {
    std::size_t zeros = 0;
    // With a comma as separator, "000,5" becomes "0,5" and "000" becomes "0"; an empty string ends
    // the loop at once.
    while (zeros + 1 < number.size() && number[zeros] == '0' && number[zeros + 1] != Formats().decimalSeparator)
        ++zeros;
    return number.erase(0, zeros);
}

} // namespace

std::optional<TVDADataMessage> TVDADataMessage::Read(Stream& stream, std::string_view msgStructFile) {
    const PositionKeeper keeper(stream);
    TDataMessage message = CreateDataMsg(StructurePath(msgStructFile));
    if (!message.DataModel().ReadData(stream))
        return std::nullopt;
    return TVDADataMessage(std::move(message));
}

Node* TVDADataMessage::Set(int record, Node* parent) const {
    return DataModel().GetNode(IntToAnsi(record), parent);
}

Node* TVDADataMessage::Field(int record, int field, Node* parent) const {
    // Field(711, 3) asks for the node "711-3".
    return DataModel().GetNode(IntToAnsi(record) + '-' + IntToAnsi(field), parent);
}

std::string TVDADataMessage::FieldName(int record, int field, int size) const {
    const std::string name = ToUtf8(DataModel().GetNodeShortName(Field(record, field)));
    return size == -1 ? name : FitString(name, size) + " : ";
}

std::string TVDADataMessage::SetName(int record) const {
    return ToUtf8(DataModel().GetNodeShortName(Set(record)));
}

bool TVDADataMessage::IsEmpty(int record, int field, Node* parent) const {
    return DataModel().GetFieldDataIsEmpty(Field(record, field, parent));
}

std::string TVDADataMessage::FieldAsStr(int record, int field, Decode decode, Node* parent) const {
    Node* node = Field(record, field, parent);
    if (DataModel().GetFieldDataIsEmpty(node))
        return {};
    // An empty text stands for "nothing decoded" and brings in the plain value, except for
    // orEmpty. Decode::no takes the same way without asking the dictionary.
    std::string text = decode == Decode::no ? std::string() : DecodedText(node, decode == Decode::withCode);
    if (text.empty() && decode != Decode::orEmpty)
        text = ValueText(node);
    // Dates and times keep their leading zeros, even if the field's characters are numeric.
    if (DataModel().GetFieldDataChars(node) == TFieldDataChars::fdcNum &&
        !IsDateOrTime(DataModel().GetFieldTypeInfo(node).fieldType))
        text = WithoutLeadingZeros(text);
    return EscapeMarkup(text);
}

std::string TVDADataMessage::ValueText(Node* field) const {
    try {
        const AnsiString text = DataModel().GetFieldDataAsStr(field);
        // A date that is no calendar day, such as the mark of a backlog, still tells something.
        return ToUtf8(text.empty() ? DataModel().GetFieldDataAsStr(field, {.trim = true, .ignoreFieldType = true})
                                   : text);
    } catch (const EConvertError&) {
        return "?";
    }
}

std::string TVDADataMessage::DecodedText(Node* field, bool withCode) const {
    try {
        const std::string text = ToUtf8(TrimRight(DataModel().LookUpFieldData(field)));
        // Without a dictionary text the value is not put in brackets, so that FieldAsStr still
        // sees an empty text and can fall back to the value.
        return withCode && !text.empty() ? text + " (" + ValueText(field) + ')' : text;
    } catch (const EDictionary&) {
        return {};
    }
}

std::vector<std::string> TVDADataMessage::DecodedItems(int record, int field) const {
    try {
        // orEmpty keeps an undecoded value from being taken for a list.
        return ParseCommaText(FieldAsStr(record, field, Decode::orEmpty));
    } catch (const Exception&) {
        return {};
    }
}

std::string TVDADataMessage::RawText(int record, int field) const {
    return ToUtf8(DataModel().GetFieldDataAsStr(Field(record, field), {.trim = true, .ignoreFieldType = true}));
}

std::optional<std::int64_t> TVDADataMessage::FieldAsInt(int record, int field) const {
    const std::string digits = RawText(record, field);
    // Blank counts as 0, whereas characters that form no integer give none, so callers can tell
    // the two apart.
    if (digits.empty())
        return 0;
    return IsValidIntStr(digits) ? TryStrToInt64(digits) : std::nullopt;
}

std::optional<double> TVDADataMessage::FieldAsFlt(int record, int field) const {
    try {
        return DataModel().GetFieldDataAsFlt(Field(record, field));
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

int TVDADataMessage::RecordCount(int record, Node* parent) const {
    return DataModel().GetNodeDataCount(Set(record, parent), Level::own);
}

void TVDADataMessage::ForEachGroup(int record, const Visit& visit) const {
    Walk(Set(record), Level::subTree, [&] {
        if (RecordCount(record) > 0)
            visit();
    });
}

void TVDADataMessage::ForEachRecord(int record, const Visit& visit, Node* parent) const {
    Walk(Set(record, parent), Level::own, visit);
}

void TVDADataMessage::ForEachRecordOfAllGroups(int record, const Visit& visit) const {
    // The inner walk ends on the group's first record before the outer one moves on.
    ForEachGroup(record, [&] { ForEachRecord(record, visit); });
}

void TVDADataMessage::Walk(Node* set, Level level, const Visit& visit) const {
    for (bool more = DataModel().GetNodeDataFirst(set, level); more; more = DataModel().GetNodeDataNext(set, level))
        visit();
    // Back to the first record, so that later getters do not read the last one visited.
    DataModel().GetNodeDataFirst(set, level);
}

} // namespace qx5
