#pragma once

#include "edi/messages/message_type.h"
#include "edi/messages/vda/vda_data_message.h"
#include "platform/format.h"

namespace qx5 {

/// The fields `first` to `last` of a record type.
struct FieldRange {
    int record;
    int first;
    int last;
};

/// Collects the lines of a printout from the fields of a message.
class VdaText {
public:
    explicit VdaText(const TVDADataMessage& source) : message(source) {}

    /// The field's value in the current record.
    std::string operator()(int record, int field, Decode decode = Decode::no) const {
        return message.FieldAsStr(record, field, decode);
    }

    void Add(std::string line = {}) { lines.push_back(std::move(line)); }
    void AddLines(std::initializer_list<std::string> more) { lines.insert(lines.end(), more); }
    void AddIndented(int blanks, std::string_view text);
    /// A line of a frame.
    void AddCells(std::initializer_list<std::string> cells);

    /// The field's name, right-aligned, and its value; nothing when it is empty.
    void AddField(int record, int field);
    /// Such lines for the current record, and an empty one.
    void AddRecord(FieldRange range, std::initializer_list<int> blankAfter = {});
    /// The same for each record of the current group.
    void AddAllRecords(FieldRange range);

    // What the readable forms of call-offs and delivery notes share.

    /// The field's name, fitted to `nameSize`, and its value.
    void AddLabelled(int blanks, int record, int field, int nameSize, Decode decode = Decode::no);
    void AddLabelledIfFilled(int blanks, int record, int field, int nameSize);
    /// A rule that is centred on the text, so a deeper indent makes it shorter.
    void AddRule(int blanks, char character);
    /// The time of the evaluation and the fields of the header record.
    void AddHeader(int record, std::string_view partner);
    void AddEnd();
    void AddWarningHead();

    MessageText Take() { return {.lines = std::move(lines)}; }

    const TVDADataMessage& message;
    std::vector<std::string> lines;
};

/// The closing record's field that counts the records of one type.
struct RecordCounter {
    int record;
    int field;
};

} // namespace qx5
