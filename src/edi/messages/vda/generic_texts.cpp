/*
 * Turns VDA messages into readable text, with one function for each message type. Most of them
 * walk the records from the opening one to the closing one, and nested AddGroups calls mirror the
 * way the sets are nested. The walk and the reads share the message's current position: inside a
 * visit, a record number means the record being visited. VDA4916Text differs in that it lays out
 * its own frames and counts lines to break pages.
 */
#include "edi/messages/vda/generic_texts.h"

#include "edi/messages/vda/vda_text.h"
#include "foundation/dates.h"
#include "foundation/text.h"

#include <utility>

namespace qx5 {
namespace {

/// Lists each record of a set that has subordinate sets, followed by what `below` adds.
void AddGroups(VdaText& text, FieldRange range, const TVDADataMessage::Visit& below) {
    // The record goes out before its subordinates, and those are added while the walk still stands
    // on it, so a nested call finds the sets below this record.
    text.message.ForEachRecordOfAllGroups(range.record, [&] {
        text.AddRecord(range);
        below();
    });
}

// Compares only the part of a date or time that `part` picks. A value that does not parse gives
// false, so the caller prints it instead of taking it for "none".
bool Holds(const TVDADataMessage& message, int field, DateTime (*part)(DateTime), DateTime wanted) {
    Node* node = message.Field(554, field);
    const auto value =
        StrToDateTimeFmt(message.DataModel().GetFieldTypeInfo(node).frmtStr, message.RawText(554, field));
    return value && part(*value) == wanted;
}

/// Six blocks of date, time, quantity and mark. The first day of 2000 and midnight stand for "none".
void AddCallOffs4915(VdaText& text) {
    const auto dateOf = [](DateTime value) { return value.Date(); };
    // Puts the time on the default day, so that midnight equals DateTime() whatever day the parsed
    // value carries.
    const auto timeOf = [](DateTime value) { return DateTime() + value.TimeOfDay(); };
    // The blocks start at fields 3, 7, 11, 15, 19 and 23. Without a date the whole block is left
    // out, whatever its other fields hold.
    for (int date = 3; date <= 23; date += 4) {
        if (text.message.IsEmpty(554, date) || Holds(text.message, date, dateOf, DateTime::From({2000, 1, 1})))
            continue;
        for (int field = date; field < date + 4; ++field)
            if (field != date + 1 || !Holds(text.message, field, timeOf, DateTime()))
                text.AddField(554, field);
    }
    // Runs once for each record 554, even when all six blocks were skipped.
    text.Add();
}

// Fills but never cuts: at width 5 a value of 7 characters stays whole and pushes the rest of its
// row to the right. The length is taken in ANSI, so an umlaut counts as one character.
std::string Padded(const std::string& value, int width, TFitAlign align = TFitAlign::faLeft) {
    return std::cmp_less(ToAnsi(value).size(), width) ? FitString(value, width, ' ', align) : value;
}

void AddTexts4916(VdaText& text, int parentRecord, bool isVehicle) {
    // Records 663 occur below both 662 and 664, so the walk and the reads are tied to the parent
    // set; otherwise texts of the vehicle and of its parts could mix.
    Node* parent = text.message.Set(parentRecord);
    const auto part = [&](int field) { return text.message.FieldAsStr(663, field, Decode::no, parent); };
    text.message.ForEachRecord(
        663,
        [&] {
            if (isVehicle)
                text.Add();
            text.AddIndented(isVehicle ? 0 : 2, part(4) + ' ' + part(5) + ' ' + part(6));
        },
        parent);
}

void AddParts4916(VdaText& text) {
    text.AddLines(
        {"$$LINE_2$$", "Sachnummern Daten", "$$LINE_2$$",
         "Termin     Zeit  Sach-Nr. Kd.             ME Menge     Ablade. Verw.Ort       Änd.Stand      Status",
         "$$LINE_1$$"});
    text.message.ForEachRecordOfAllGroups(664, [&] {
        // The widths follow the heading line above: 10 and a blank put "Zeit" at column 12, 5 and
        // a blank put "Sach-Nr." at 18. Change both together.
        text.Add(Format("%s %s %s %s %s %s   %s %s %s", Padded(text(664, 9), 10, TFitAlign::faRight),
                        FitString(text(664, 10), 5), Padded(text(664, 3), 24), Padded(text(664, 4), 2),
                        Padded(text(664, 5), 9), Padded(text(664, 6), 5), Padded(text(664, 7), 14),
                        Padded(text(664, 11), 14), text(664, 8)));
        AddTexts4916(text, 664, false);
    });
}

std::vector<std::string> Vehicle4916(const TVDADataMessage& message) {
    // Each vehicle gets a text of its own, so that the caller can count its lines before placing
    // it on a page.
    VdaText text(message);
    text.AddLines({"$$FRAME_2[33,33]$$", "$$C$$Fahrzeugdaten", "$$LINE_2$$"});
    text.AddCells({"PAB-Nr.  : " + text(662, 4), "Abrufdatum : " + text(662, 13), "Fert.Bereich : " + text(662, 9)});
    text.AddCells({"Folge-Nr.: " + text(662, 5), "Abrufzeit  : " + text(662, 14), "Fert.B. Datum: " + text(662, 10)});
    text.AddCells({"Werk-Nr. : " + text(662, 6), "Typmuster  : " + text(662, 16), "Fert.B. Zeit : " + text(662, 11)});
    text.AddCells({"Ablade.  : " + text(662, 7), "Termin     : " + text(662, 12), "#Fahrzeuge   : " + text(662, 18)});
    text.AddCells({"Ort      : " + text(662, 8), "Sonderspez.: " + text(662, 15), "Fahrgestell  : " + text(662, 17)});
    text.AddLines({"Änderung : " + text(662, 3), ""});
    AddTexts4916(text, 662, true);
    // Without parts the headings are left out too.
    if (message.RecordCount(664) > 0)
        AddParts4916(text);
    text.AddLines({"$$ENDFRAME$$", ""});
    return text.lines;
}

std::vector<std::string> PageHead4916(const TVDADataMessage& message) {
    VdaText text(message);
    text.Add("$$FRAME_4[33,33]$$");
    text.AddCells({"Lieferanten-Nr.: " + text(661, 4), "", "DFÜ-Nr.: " + text(661, 6)});
    // Field 3 appears twice, here decoded where possible and in the next row by the plain call.
    text.AddCells({"Bez.           : " + text(661, 3, Decode::orRaw), "", "Datum  : " + text(661, 7)});
    text.AddCells({"Kd.Nr.         : " + text(661, 3), "", ""});
    text.AddLines({"$$ENDFRAME$$", ""});
    return text.lines;
}

} // namespace

MessageText VDA4906DetailedText(const TVDADataMessage& message, const VdaTextContext&) {
    VdaText text(message);
    text.AddRecord({811, 3, 9}, {3, 4});
    message.ForEachRecordOfAllGroups(812, [&] {
        text.AddLines({"$$LINE_2$$", ""});
        text.AddRecord({812, 3, 11});
        AddGroups(text, {813, 3, 10}, [&] { text.AddAllRecords({814, 3, 13}); });
    });
    text.AddLines({"$$LINE_2$$", ""});
    text.AddRecord({819, 8, 13}, {9, 11});
    return text.Take();
}

MessageText VDA4907Text(const TVDADataMessage& message, const VdaTextContext&) {
    VdaText text(message);
    text.AddRecord({911, 3, 9}, {3, 4});
    // Nothing is listed below these records, hence the empty visit.
    AddGroups(text, {912, 3, 13}, [] {});
    text.AddRecord({919, 6, 8});
    return text.Take();
}

MessageText VDA4908Text(const TVDADataMessage& message, const VdaTextContext&) {
    VdaText text(message);
    text.AddRecord({821, 3, 10}, {3, 4});
    AddGroups(text, {822, 3, 16}, [&] {
        AddGroups(text, {823, 3, 16}, [&] {
            AddGroups(text, {824, 3, 15}, [&] {
                text.AddAllRecords({825, 3, 5});
                text.AddAllRecords({826, 3, 8});
            });
            // Comes after all the 824 sets of the current 823, as 828 below comes after all the
            // 823 sets of the current 822.
            text.AddRecord({827, 3, 5});
        });
        text.AddRecord({828, 3, 8});
    });
    // When field 2 holds "02", the fields shown lie one lower, 11 to 13 instead of 12 to 14. The
    // raw value is compared, so decoding cannot affect the choice.
    text.AddRecord(message.RawText(829, 2) == "02" ? FieldRange{829, 11, 13} : FieldRange{829, 12, 14});
    return text.Take();
}

MessageText VDA4915Text(const TVDADataMessage& message, const VdaTextContext&) {
    const bool onePosPerPage = VdaSetting("4915", "OnePosPP", false);
    VdaText text(message);
    text.AddRecord({551, 3, 8}, {3, 4});
    bool isFirst = true;
    message.ForEachGroup(552, [&] {
        // The exchange yields true for the first group only, so breaks fall between groups: three
        // groups get two breaks when the setting is on.
        if (!std::exchange(isFirst, false) && onePosPerPage)
            text.Add("$$NEWPAGE$$");
        message.ForEachRecord(552, [&] {
            text.AddRecord({552, 3, 16});
            text.AddAllRecords({553, 3, 18});
            message.ForEachRecord(554, [&] { AddCallOffs4915(text); });
            text.AddRecord({555, 3, 5});
            text.AddAllRecords({556, 3, 5});
            text.AddAllRecords({557, 3, 5});
        });
    });
    return text.Take();
}

MessageText VDA4916Text(const TVDADataMessage& message, const VdaTextContext&) {
    constexpr std::size_t kFrameLines = 2; // they take no room on the page
    const std::vector<std::string> head = PageHead4916(message);
    // A copy, because the head is needed again for each further page.
    std::vector<std::string> lines = head;
    // A head of 6 lines counts as 4, and a vehicle of 20 lines then brings the page to 22.
    std::size_t onPage = head.size() - kFrameLines;
    int pages = 1;
    message.ForEachRecordOfAllGroups(662, [&] {
        const std::vector<std::string> vehicle = Vehicle4916(message);
        // A vehicle is never split: if it does not fit, it moves whole to a new page. One that
        // fills the page exactly still fits.
        if (onPage + vehicle.size() - kFrameLines > kMaxLines4916) {
            lines.emplace_back("$$NEWPAGE$$");
            lines.insert(lines.end(), head.begin(), head.end());
            // The new page already holds the repeated head, so the count restarts from there and
            // not from 0.
            onPage = head.size() - kFrameLines;
            ++pages;
        }
        lines.insert(lines.end(), vehicle.begin(), vehicle.end());
        onPage += vehicle.size() - kFrameLines;
    });
    // The total is known only after the last vehicle, so the footer is made here: two breaks give
    // "Seite #/3".
    return {.lines = std::move(lines), .header = {}, .footer = Format("Seite #/%d", pages)};
}

MessageText VDA4920Text(const TVDADataMessage& message, const VdaTextContext&) {
    VdaText text(message);
    text.AddRecord({731, 3, 7}, {3, 4});
    AddGroups(text, {732, 3, 5}, [&] {
        text.AddAllRecords({733, 3, 9});
        // The 733 records of a 732 all come before its first 734, and the 735 records of a 734
        // before its first 736.
        AddGroups(text, {734, 3, 16}, [&] {
            text.AddAllRecords({735, 3, 11});
            AddGroups(text, {736, 3, 13}, [&] {
                text.AddAllRecords({737, 3, 8});
                text.AddAllRecords({738, 3, 5});
            });
        });
    });
    return text.Take();
}

MessageText VDA4921Text(const TVDADataMessage& message, const VdaTextContext&) {
    VdaText text(message);
    text.AddRecord({751, 3, 7}, {3, 4});
    AddGroups(text, {752, 3, 10}, [&] {
        text.AddRecord({753, 3, 9});
        text.AddRecord({754, 3, 13});
        text.AddAllRecords({755, 3, 17});
    });
    return text.Take();
}

MessageText VDA4927Text(const TVDADataMessage& message, const VdaTextContext&) {
    VdaText text(message);
    text.AddRecord({721, 3, 10}, {3, 4});
    AddGroups(text, {722, 3, 8}, [&] {
        // Each level opens inside the visit of the one above, so the 725 records appear under
        // their own 724 and not collected at the end.
        AddGroups(text, {723, 3, 14}, [&] { AddGroups(text, {724, 3, 20}, [&] { text.AddAllRecords({725, 3, 5}); }); });
    });
    return text.Take();
}

} // namespace qx5
