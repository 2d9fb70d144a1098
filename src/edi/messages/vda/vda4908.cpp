/*
 * Describes the credit note message and composes the text of its control protocol. The type ID
 * given to Init decides between two record versions, which differ in their structure files and,
 * for the protocol, in the layout of record 829. The protocol text is built by walking nested
 * groups, 822 with 823 and 824 below it, and the helpers read whichever records those loops have
 * made current.
 */
#include "edi/messages/vda/vda4908.h"

#include "edi/messages/vda/control_protocol.h"
#include "edi/messages/vda/generic_texts.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

using enum TMessageAction;

// Each pair names a record type and the field of record 829 that holds its count.
constexpr RecordCounter kCountersVersion2[] = {{821, 3}, {822, 4}, {823, 5}, {824, 6},
                                               {825, 7}, {826, 8}, {827, 9}, {829, 10}};
// Version 3 also counts record 828, in field 11, which moves the totals behind it up by one field.
constexpr RecordCounter kCountersVersion3[] = {{821, 3}, {822, 4}, {823, 5},  {824, 6}, {825, 7},
                                               {826, 8}, {827, 9}, {828, 11}, {829, 10}};

bool IsVersion2(std::string_view typeID) {
    return typeID.ends_with("|02");
}

// Serves records 822 and 823, which keep these amounts in the same fields. The blank cell fills
// the net column, so that fields 9 and 10 fall under the VAT and gross headings.
void AddAmounts(VdaText& text, const char* caption, int record) {
    text.AddCells(
        {caption + text(record, 3), text(record, 6), text(record, 8), " ", text(record, 9), text(record, 10)});
}

void AddDeliveryNote(VdaText& text) {
    AddAmounts(text, "  LS-Nummer          : ", 823);
    text.AddLines({"  Versanddatum       : " + text(823, 5), "  Abschlussbestellnr.: " + text(823, 12)});
    text.message.ForEachGroup(824, [&] {
        text.AddCells({"    Sachnummer : " + Trim(text(824, 4)), " ", text(824, 12), text(824, 9), text(824, 14), ""});
        text.Add("    Liefermenge: " + text(824, 5));
    });
}

// Leaves its frame open at the end; ProtocolText adds the mark that closes it.
void AddCreditNotes(VdaText& text) {
    text.AddLines({"$$FRAME_0[40,12,12,12,12]$$", " $$-$$Zu-/Ab-$$-$$Skonto-$$-$$Netto-$$-$$MwSt.-$$-$$Brutto-",
                   " $$-$$schläge$$-$$Betrag$$-$$Betrag$$-$$Betrag$$-$$Betrag", ""});
    text.message.ForEachGroup(822, [&] {
        AddAmounts(text, "GA-Nummer   : ", 822);
        text.AddLines(
            {"GA-Datum    : " + text(822, 4), "GA-Schlüssel: " + text(822, 14), "Währung     : " + text(822, 12)});
        text.message.ForEachGroup(823, [&] { AddDeliveryNote(text); });
    });
    text.Add();
}

// The version is a template argument because a text function receives only the message and the
// context, not the type ID.
template <bool isVersion2>
MessageText ProtocolText(const TVDADataMessage& message, const VdaTextContext& context) {
    VdaText text(message);
    AddProtocolHead(text, "Gutschriftsanzeige-Daten (4908)", 821, {"Lieferantennummer: ", 4}, {"Kundennummer: ", 3},
                    context.identity);
    AddTransmissionLine(text, 821);
    text.AddLines({"USt.ID Warenempfänger: " + text(821, 8), "USt.ID Warenversender: " + text(821, 9)});
    AddProtocolRule(text);
    if (message.RecordCount(822) > 0)
        AddCreditNotes(text);
    text.Add("$$ENDFRAME$$");
    AddProtocolRule(text);
    text.AddLines({"Satzzähler und Kontrollsummen", ""});
    AddCounterTable(text, 829, isVersion2 ? std::span<const RecordCounter>(kCountersVersion2) : kCountersVersion3);
    // Version 2 has the two totals in fields 11 and 12, version 3 in fields 12 and 13.
    const int vatField = isVersion2 ? 11 : 12;
    text.AddLines({"", "$$LINE_1$$", "", "$$FRAME_0[50]$$", "Summe Umsatzsteuer-Betrag$$-$$" + text(829, vatField),
                   "Summe Zahlungsendwert (nicht skontiert)$$-$$" + text(829, vatField + 1), "$$ENDFRAME$$"});
    return text.Take();
}

} // namespace

void TMessage4908::Init(std::string_view typeID) {
    type_ = {.typeID = "4908",
             .shortName = "VDA 4908",
             .longName = TrEdi("VDA 4908 - Credit note"),
             .allActions = {maView, maPrint, maSkip, maSend},
             .inActions = {maPrint},
             .outActions = {maSend},
             .msgStructFileDE = IsVersion2(typeID) ? "VDA4908_2A.msg" : "VDA4908_3A.msg",
             .msgStructFileEN = IsVersion2(typeID) ? "VDA4908_2A_e.msg" : "VDA4908_3A_e.msg",
             .getMessageText = VDA4908Text};
}

TMessageAutoProcessOptions TMessage4908::AutoProcOptions(std::string_view) const {
    return {.print = VdaSetting("4908", "Print", true), .send = VdaSetting("4908", "Send", true)};
}

void TMessage4908_ProtocolPrint::Init(std::string_view typeID) {
    // Must come first, since it assigns the whole of type_ and would undo the changes below.
    TMessage4908::Init(typeID);
    type_.shortName = TrEdi("4908 Protocol");
    type_.longName = TrEdi("VDA 4908 - Credit note protocol");
    type_.allActions = type_.inActions = type_.outActions = {maPrint};
    type_.getMessageText = IsVersion2(typeID) ? ProtocolText<true> : ProtocolText<false>;
    type_.iniSection = "4908Protocol";
    DefProtocolSettings("4908");
}

TMessageAutoProcessOptions TMessage4908_ProtocolPrint::AutoProcOptions(std::string_view partnerID) const {
    return ProtocolAutoProcOptions("4908", partnerID);
}

} // namespace qx5
