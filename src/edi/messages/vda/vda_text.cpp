/*
 * Builds the lines of a printout one by one from the current record of a message. The Add methods
 * append to lines, so their call order is the order on paper, and they read values through the
 * message's getters, which return them already escaped for the markup.
 */
#include "edi/messages/vda/vda_text.h"

#include "common/printing/print_markup.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"

namespace qx5 {
namespace {

constexpr int kFieldNameWidth = 46;
constexpr int kHeaderNameWidth = 23;
constexpr int kMaxChars = 72;

} // namespace

void VdaText::AddIndented(int blanks, std::string_view text) {
    Add(std::string(static_cast<std::size_t>(blanks), ' ').append(text));
}

void VdaText::AddCells(std::initializer_list<std::string> cells) {
    Add(JoinStrings(cells, kColumnMark));
}

void VdaText::AddField(int record, int field) {
    if (!message.IsEmpty(record, field))
        Add(FitString(message.FieldName(record, field), kFieldNameWidth, ' ', TFitAlign::faRight) + ": " +
            message.FieldAsStr(record, field));
}

void VdaText::AddRecord(FieldRange range, std::initializer_list<int> blankAfter) {
    for (int field = range.first; field <= range.last; ++field) {
        AddField(range.record, field);
        // A gap follows only a field that was printed, so skipped fields leave no stray empty
        // lines.
        if (!message.IsEmpty(range.record, field) && std::ranges::count(blankAfter, field) > 0)
            Add();
    }
    Add();
}

void VdaText::AddAllRecords(FieldRange range) {
    message.ForEachRecord(range.record, [&] { AddRecord(range); });
}

void VdaText::AddLabelled(int blanks, int record, int field, int nameSize, Decode decode) {
    AddIndented(blanks, message.FieldName(record, field, nameSize) + message.FieldAsStr(record, field, decode));
}

void VdaText::AddLabelledIfFilled(int blanks, int record, int field, int nameSize) {
    if (!message.IsEmpty(record, field))
        AddLabelled(blanks, record, field, nameSize);
}

void VdaText::AddRule(int blanks, char character) {
    // 10 blanks give 72 characters and 11 give 70: either rule has its middle 46 columns from the
    // left. More than 46 blanks would make the length negative.
    AddIndented(blanks, std::string(static_cast<std::size_t>(kMaxChars - 2 * (blanks - 10)), character));
}

void VdaText::AddHeader(int record, std::string_view partner) {
    AddIndented(11, Format(TrEdi("Evaluated on %s"), DateTimeToStr(Now())));
    AddLines({"", ""});
    AddLabelled(11, record, 3, kHeaderNameWidth);
    // Extends the line of field 3, so nothing may be added in between. The partner's name does not
    // come from FieldAsStr and needs escaping here.
    lines.back() += "; " + EscapeMarkup(partner);
    // These are printed even when empty; field 8 is not.
    for (const int field : {4, 5, 6, 7})
        AddLabelled(11, record, field, kHeaderNameWidth);
    AddLabelledIfFilled(11, record, 8, kHeaderNameWidth);
    Add();
}

void VdaText::AddEnd() {
    Add();
    AddRule(11, '=');
    AddIndented(13, TrEdi("END"));
    AddRule(11, '=');
    Add();
}

void VdaText::AddWarningHead() {
    AddIndented(10, "--- " + TrEdi("Warning") + "! ---");
}

} // namespace qx5
