/*
 * Describes the delivery note message and composes two texts for it. The readable form lists the
 * records level by level, counts them on the way and warns where record 719 declares another
 * number. The control protocol shows the items as table rows and ends with the counters. Both walk
 * the groups 712, 713 and 714, and the inner steps read the records that the outer loops have made
 * current.
 */
#include "edi/messages/vda/vda4913.h"

#include "edi/messages/vda/control_protocol.h"

#include <map>

namespace qx5 {
namespace {

using enum TMessageAction;

// Each pair names a record type and the field of record 719 that holds its count. Both texts use
// this table.
constexpr RecordCounter kCounters[] = {{711, 3}, {712, 4},  {713, 5}, {714, 6}, {715, 7},
                                       {716, 8}, {717, 11}, {718, 9}, {719, 10}};

/// The readable form of delivery notes.
class TSimpleVDA4913Stream {
public:
    explicit TSimpleVDA4913Stream(const TVDADataMessage& message) : message_(message), text_(message) {}

    MessageText GetMessageText(std::string_view partner) {
        // With no record 711, or more than one, the error line is the whole text.
        if (message_.RecordCount(711) != 1) {
            text_.AddIndented(10, TrEdi("Error! None or mulitple occurrence of record 711."));
            return text_.Take();
        }
        text_.AddHeader(711, partner);
        // Each level prints its own block before the level below runs, so items follow their
        // delivery note and details follow their item.
        WriteGroups({712, 3, 22}, '=', [this] {
            WriteGroups({713, 3, 21}, '=', [this] { WriteGroups({714, 3, 22}, '-', [this] { WriteItemDetails(); }); });
        });
        text_.AddEnd();
        // Must come after the groups, since WriteBlock fills counts_ while it prints.
        CheckCounters();
        return text_.Take();
    }

private:
    void WriteGroups(FieldRange range, char rule, const TVDADataMessage::Visit& below) {
        message_.ForEachGroup(range.record, [&] {
            text_.AddRule(11, rule);
            WriteBlock(range);
            below();
        });
    }

    void WriteItemDetails() {
        for (const FieldRange range : {FieldRange{715, 3, 16}, {716, 3, 6}, {717, 3, 8}, {718, 3, 15}})
            WriteBlock(range);
    }

    void WriteBlock(FieldRange range) {
        // The heading stands once above the records of a type, and is left out when there are
        // none.
        if (message_.RecordCount(range.record) > 0)
            text_.AddIndented(12, message_.SetName(range.record) + " :");
        message_.ForEachRecord(range.record, [&] {
            ++counts_[range.record];
            for (int field = range.first; field <= range.last; ++field)
                text_.AddLabelledIfFilled(13, range.record, field, 30);
            text_.Add();
        });
    }

    void CheckCounters() {
        for (const auto [record, field] : kCounters) {
            // Records 711 and 719 never pass through WriteBlock, so there is no count to compare.
            // For the others, a type that did not occur counts as 0. If field 6 declares five and
            // four records 714 were printed, the text warns about 714.
            if (record == 711 || record == 719 || message_.FieldAsInt(719, field) == counts_[record])
                continue;
            text_.AddWarningHead();
            text_.AddIndented(10, Format(TrEdi("Received record counter of %d and counted records differ."), record));
        }
    }

    const TVDADataMessage& message_;
    VdaText text_;
    std::map<int, int> counts_; ///< by record type
};

MessageText VDA4913Text(const TVDADataMessage& message, const VdaTextContext& context) {
    return TSimpleVDA4913Stream(message).GetMessageText(context.partner);
}

void AddProtocolDeliveryNote(VdaText& text) {
    const auto addItem = [&](int quantityField) {
        text.AddCells(
            {text(713, 3), text(713, 4), text(713, 5), text(714, 3), text(714, quantityField), text(714, 22)});
    };
    // The bold marks enclose all rows of the note, so the opening and the closing one depend on
    // the same flag.
    const bool isBold = text(713, 9) == "36";
    if (isBold)
        text.Add("$$+B$$");
    text.message.ForEachGroup(714, [&] {
        addItem(6);
        // A second quantity gets a row of its own for the same article: 100 in field 6 and 20 in
        // field 8 give two rows.
        if (text.message.FieldAsFlt(714, 8) != 0.0)
            addItem(8);
    });
    if (isBold)
        text.Add("$$-B$$");
}

void AddProtocolTransport(VdaText& text) {
    text.AddLines({"Sendungsbezug: " + text(712, 3), ""});
    // Without delivery notes the transport shows its reference alone, with no empty table.
    if (text.message.RecordCount(713) == 0)
        return;
    text.Add("$$FRAME_0[10,15,15,35,15]$$");
    text.AddCells({"LS-Nummer", "Datum", "Abl.-Stelle", "Sachnummer", "Menge", "U-LS-Nr"});
    text.message.ForEachGroup(713, [&] { AddProtocolDeliveryNote(text); });
    text.AddLines({"$$ENDFRAME$$", "$$LINE_1$$"});
}

MessageText ProtocolText(const TVDADataMessage& message, const VdaTextContext& context) {
    VdaText text(message);
    AddProtocolHead(text, "Lieferscheindaten", 711, {"Daten-Empfänger-Nr.: ", 3}, {"Daten-Sender-Nr.: ", 4},
                    context.identity);
    AddTransmissionLine(text, 711);
    AddProtocolRule(text);
    message.ForEachGroup(712, [&] { AddProtocolTransport(text); });
    AddProtocolRule(text);
    text.Add("Satzzähler");
    AddCounterTable(text, 719, kCounters);
    return text.Take();
}

} // namespace

void TMessage4913::Init(std::string_view) {
    type_ = {.typeID = "4913",
             .shortName = "VDA 4913",
             .longName = TrEdi("VDA 4913 - Delivery note/transport data EDI"),
             .allActions = {maView, maPrint, maSend},
             .inActions = {maView, maPrint},
             .outActions = {maView, maPrint, maSend},
             .msgStructFileDE = "VDA4913_V04.msg",
             .msgStructFileEN = "VDA4913_V04_e.msg",
             .getMessageText = VDA4913Text};
    DefVdaPrinterSettings("4913");
}

TMessageAutoProcessOptions TMessage4913::AutoProcOptions(std::string_view partnerID) const {
    // The switch and the partner list must both allow printing. Printing and sending are off
    // unless the settings turn them on.
    return {.print = VdaSetting("4913", "Print4913", false) &&
                     ListAdmitsPartner(VdaSetting("4913", "Partner4913", ""), partnerID),
            .send = VdaSetting("4913", "Send", false)};
}

void TMessage4913_ProtocolPrint::Init(std::string_view typeID) {
    // Must come first, since it assigns the whole of type_ and would undo what follows.
    TMessage4913::Init(typeID);
    type_.shortName = "4913 Protokoll";
    type_.longName = "VDA 4913 - Kontroll-Protokoll";
    type_.allActions = type_.inActions = type_.outActions = {maPrint};
    type_.getMessageText = ProtocolText;
    type_.iniSection = "4913Protocol";
    DefProtocolSettings("4913");
}

TMessageAutoProcessOptions TMessage4913_ProtocolPrint::AutoProcOptions(std::string_view partnerID) const {
    return ProtocolAutoProcOptions("4913", partnerID);
}

} // namespace qx5
