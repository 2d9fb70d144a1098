/*
 * Prints an invoice message as a one-page collective form, as a detailed list, or both. Print
 * takes the choice from the settings and PrintDlg asks for it; both end in PrintForms, which reads
 * the message once for the two forms. CollectiveInvoice fills the collective form from an own
 * address and records 811, 812 and 819. Its boxes are numbered 1 to 45, partly in fixed texts and
 * partly by counting, so adding or removing one means renumbering those after it.
 */
#include "edi/messages/vda/vda4906.h"

#include "common/dialogs/my_windows.h"
#include "common/printing/print_markup.h"
#include "edi/messages/vda/generic_texts.h"
#include "edi/messages/vda/vda_prefs.h"
#include "edi/messages/vda/vda_text.h"
#include "foundation/dates.h"
#include "platform/clock.h"

namespace qx5 {
namespace {

// Unscoped, so that the values can serve as option numbers in PrintDlg and be compared with the
// answer.
enum FormChoice { kCollective, kDetailed, kBoth };

constexpr int kAddressIndent = 15;

// Filled by position in AddParties, so the order of the members matters; it differs from the order
// in which they are printed.
struct Party {
    std::string company, department, street, town, phone, fax;
};

/// The numbered boxes from `firstBox` on.
void AddParty(VdaText& text, int firstBox, const Party& party, const std::string& vatID) {
    // Uses six numbers: from 8 it ends at 13, before the fixed 14, and from 15 it ends at 20,
    // before the fixed 21.
    int box = firstBox;
    const auto addBox = [&](const char* caption, const std::string& value) {
        text.Add(Format("%-2d) %s: %s", box++, caption, EscapeMarkup(value)));
    };
    addBox("Firma    ", party.company);
    addBox("Name/Abt.", party.department);
    addBox("Telefon  ", party.phone);
    addBox("Telefax  ", party.fax);
    addBox("Anschrift", party.street);
    // The town and three blank lines belong to the address box and take no number. The town is
    // escaped here because it does not pass through addBox.
    for (const std::string& line : {EscapeMarkup(party.town), std::string(), std::string(), std::string()})
        text.AddIndented(kAddressIndent, line);
    addBox("Ust-IdNr.", vatID);
}

void AddParties(VdaText& text, int identity) {
    // The identity is a position in the list of own addresses, as TPrintRule::GetIdentity returns
    // it.
    const TVDAPrefs_Adress own = VDAPrf().GetAdr(identity);
    text.Add("7 ) Von Lieferant/Leistungsersteller:");
    AddParty(text, 8, {own.name1, own.name2, own.str, own.plzOrt, own.extra, own.fax}, text(811, 9));
    std::vector<std::string> items = text.message.DecodedItems(811, 3);
    // Guarantees the indexes 0 to 5 used below: missing items become empty boxes, and surplus ones
    // are dropped.
    items.resize(6);
    text.AddLines({"$$LINE_2$$", "14) An Kunde/Leistungsempfänger:"});
    AddParty(text, 15, {items[0], items[1], items[2], items[3], items[4], items[5]}, text(811, 8));
}

void AddHeaderAndCounters(VdaText& text) {
    constexpr std::pair<const char*, int> kRows[] = {{"22) Kunden-Nummer       ", 811},
                                                     {"23) Lieferanten-Nummer  ", 812},
                                                     {"24) Übertragungs-Nr. Alt", 813},
                                                     {"25) Übertragungs-Nr. Neu", 814},
                                                     {"26) Übertragungs-Datum  ", 819}};
    constexpr char kCounterPattern[] = "#.###.###";
    text.AddLines({"$$FRAME_2[50]$$", "21) Angaben aus dem Vorsatz 811$$-$$ 27) Satzarten-Zählung aus Satzart 819"});
    std::int64_t total = 0;
    // One number serves both halves of a row: field 3 is read from record 811 on the left and from
    // 819 on the right, where it becomes box 28. The last row uses field 7 and box 32, followed by
    // the fixed 33.
    int field = 3;
    for (const auto& [caption, record] : kRows) {
        const auto count = text.message.FieldAsInt(819, field);
        // An unreadable counter adds nothing to the total, though its own box shows a question
        // mark.
        total += count.value_or(0);
        text.Add();
        text.Add(Format("%s:  %s$$-$$ %d) Zähler Satzart %d :   %s", caption, text(811, field), field + 25, record,
                        count ? IntToStrFmt(kCounterPattern, *count) : "?"));
        ++field;
    }
    text.AddLines({"$$-$$                          -------------",
                   "$$-$$ 33) Satzarten Gesamt   :   " + IntToStrFmt(kCounterPattern, total), "$$ENDFRAME$$", ""});
}

void AddInvoiceRange(VdaText& text) {
    // Starts above any number made of digits, so the first invoice replaces it.
    std::string first = "ZZZZZZZZZZZZ";
    std::string last;
    std::string currency;
    text.message.ForEachRecordOfAllGroups(812, [&] {
        // Invoice numbers are compared as text, character by character: 0099 comes before 0100.
        first = std::min(first, text(812, 3));
        last = std::max(last, text(812, 3));
        // Overwritten by each record, so the form shows the currency of the last invoice.
        currency = text(812, 7);
    });
    // If last is empty, no invoice number was found and first may still hold its starting value;
    // the empty text is printed instead.
    text.AddLines({"34) Handlesübliche Bezeichnung:   Kfz.Teile / Einzelheiten siehe Einzelrechnung", "",
                   "35) Datei-Identifikation     :a) Erste  Rechnungs-Nummer:  " + (last.empty() ? last : first),
                   "                              b) Letzte Rechnungs-Nummer:  " + last, "",
                   "36) Währung                  :   " + currency, "$$LINE_2$$", ""});
}

void AddSums(VdaText& text) {
    const auto amount = [&](int field) {
        const auto value = text.message.FieldAsFlt(819, field);
        return value ? FloatToGrouped(*value, 2) : "?";
    };
    // The rows do not follow the field order: the tax rate in the middle row is field 11 or 14,
    // the tax amount below it field 10 or 13.
    text.AddLines({"37) Summen aus Satzart 819:", "", "38) Rechnungsendwert      : " + amount(8), "",
                   "$$FRAME_0[33,33]$$", "$$-$$Umsatzsteuersatz 1$$-$$Umsatzsteuersatz 2", "",
                   Format("39) Entgelt$$-$$%s$$-$$42) %s", amount(9), amount(12)), "",
                   Format("40) Umsatzsteuersatz$$-$$+%s$$-$$43) %s", amount(11), amount(14)), "",
                   Format("41) Umsatzsteuerbetrag$$-$$%s$$-$$44) %s", amount(10), amount(13)), "", "$$LINE_2$$",
                   "45) Bearbeitungs-/Buchungsvermerke:"});
}

MessageText CollectiveInvoice(const TVDADataMessage& message, int identity) {
    VdaText text(message);
    text.AddLines({"$$PAGEFRAME_2$$", "",
                   Format("1) %s 2) %s 3) S a m m e l a b r e c h n u n g     4) Blatt 1 von 1",
                          DateTimeToStrFmt("DD.MM.YY", Now()), DateTimeToStrFmt("hh:mm:ss", Now())),
                   "5) Prog.-Nr.            6)   Rechnungs-DFÜ nach VDA 4906", ""});
    // The four parts have to be added in this order, as each continues the box numbers of the one
    // before.
    AddParties(text, identity);
    AddHeaderAndCounters(text);
    AddInvoiceRange(text);
    AddSums(text);
    return text.Take();
}

} // namespace

TMessageAutoProcessOptions TMessage4906::AutoProcOptions(std::string_view) const {
    // Automatic printing depends on the collective form alone; the Detail setting is only looked
    // at in Print.
    return {.print = VdaSetting("4906", "Sammel", true), .send = VdaSetting("4906", "Send", true)};
}

bool TMessage4906::Print(Stream& stream, std::string_view, int identity) {
    return PrintForms(stream, {VdaSetting("4906", "Sammel", true), VdaSetting("4906", "Detail", false)}, identity,
                      Copies());
}

bool TMessage4906::PrintDlg(Stream& stream, std::string_view, int identity) {
    const auto choice = MyWin().QueryOptions({.title = TrEdi("VDA 4906 print options"),
                                              .text = TrEdi("Please select what to print."),
                                              .buttons = {TModalResult::mrCancel},
                                              .type = TMsgDlgType::mtConfirmation},
                                             {{TrEdi("Collective invoice"), {}, kCollective},
                                              {TrEdi("Detailed invoice"), {}, kDetailed},
                                              {TrEdi("Both"), {}, kBoth}});
    // The printer is asked for only after a choice was made, so copies having a value implies that
    // choice has one, and the next line can read both.
    const auto copies = choice ? AskForPrinter() : std::nullopt;
    // Each form is printed unless the other one alone was chosen, so kBoth sets both flags.
    return copies && PrintForms(stream, {*choice != kDetailed, *choice != kCollective}, identity, *copies);
}

bool TMessage4906::PrintForms(Stream& stream, Forms forms, int identity, int copies) const {
    // With neither form wanted the stream is not read, and the result is false, just as for a
    // message that cannot be read.
    const auto message = forms.collective || forms.detailed ? ReadMessage(stream) : std::nullopt;
    if (!message)
        return false;
    if (forms.collective)
        PrintText(CollectiveInvoice(*message, identity), FontInfo(), copies);
    // The detailed list gets an empty context and does not use the identity.
    if (forms.detailed)
        PrintText(VDA4906DetailedText(*message, {}), FontInfo(), copies);
    return true;
}

} // namespace qx5
