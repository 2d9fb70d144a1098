#pragma once

#include "edi/model/data_message.h"

#include <optional>

namespace qx5 {

/// What `FieldAsStr` does with a field's dictionary.
enum class Decode {
    no,
    orRaw,    ///< the dictionary's text; the value when it has none
    withCode, ///< the same, followed by the value in brackets
    orEmpty   ///< the dictionary's text or nothing
};

/// A VDA message that was read for a printout. Fields are addressed by record type and position, in the current
/// record, and below `parent` where a structure has the record type twice. What the structure lacks counts as empty.
class TVDADataMessage {
public:
    using Visit = std::function<void()>;

    /// None, with an error in the log, when the data does not fit the structure of that file in "$MSGS$". Throws when
    /// the file cannot be read. The stream's position stays.
    static std::optional<TVDADataMessage> Read(Stream& stream, std::string_view msgStructFile);

    IDataModel& DataModel() const { return message_.DataModel(); }
    Node* Set(int record, Node* parent = nullptr) const;
    Node* Field(int record, int field, Node* parent = nullptr) const;

    /// The field's name; with a size, fitted to it and followed by " : ".
    std::string FieldName(int record, int field, int size = -1) const;
    std::string SetName(int record) const;
    bool IsEmpty(int record, int field, Node* parent = nullptr) const;
    /// The value as people read it, safe to stand between print markup; "?" when it is garbled.
    std::string FieldAsStr(int record, int field, Decode decode = Decode::no, Node* parent = nullptr) const;
    /// The items of the comma text that the field's dictionary has; none when the look-up fails.
    std::vector<std::string> DecodedItems(int record, int field) const;
    /// The stored digits or characters, trimmed.
    std::string RawText(int record, int field) const;
    /// 0 for a blank field, none for a garbled one.
    std::optional<std::int64_t> FieldAsInt(int record, int field) const;
    std::optional<double> FieldAsFlt(int record, int field) const;

    /// The records of the set's current group.
    int RecordCount(int record, Node* parent = nullptr) const;
    /// Each makes its groups or records current in turn, and leaves the first current. Empty groups are passed over.
    void ForEachGroup(int record, const Visit& visit) const;
    void ForEachRecord(int record, const Visit& visit, Node* parent = nullptr) const;
    void ForEachRecordOfAllGroups(int record, const Visit& visit) const;

private:
    explicit TVDADataMessage(TDataMessage message) : message_(std::move(message)) {}

    std::string ValueText(Node* field) const;
    std::string DecodedText(Node* field, bool withCode) const;
    void Walk(Node* set, Level level, const Visit& visit) const;

    TDataMessage message_;
};

} // namespace qx5
