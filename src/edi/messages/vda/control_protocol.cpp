/*
 * Builds the parts from which control protocols are put together, as lines of print markup added
 * to a VdaText. The head looks the parties up in the customer table to find out which of them is
 * the customer, and fills in our own address for the other. The remaining functions add a line or
 * a table from given records, or handle the settings that decide on automatic printing.
 */
#include "edi/messages/vda/control_protocol.h"

#include "common/folders/dir_manager.h"
#include "common/printing/print_markup.h"
#include "edi/messages/vda/vda_message_type.h"
#include "edi/messages/vda/vda_prefs.h"
#include "foundation/db/sql_data_base.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

// Matches the columns selected in FindAddress and the lines of OwnAddressLines; a change to one
// needs the others.
constexpr std::size_t kAddressLines = 5;

/// Empty when the table has no such customer.
std::vector<std::string> FindAddress(const std::string& number) {
    TSQLDataBase query(DirMan().Locate("$DBASE$"));
    query.SetSQL("SELECT NAME_1, NAME_2, STR, PLZORT, EXTRA FROM KdAdressen WHERE KDNR = :P");
    // The number comes from the message, so it is bound as a parameter and not written into the
    // SQL.
    query.SetParam(0, ToAnsi(number));
    query.Open();
    std::vector<std::string> lines;
    if (query.GetFirst())
        for (std::size_t i = 0; i < query.GetFieldCount(); ++i)
            lines.push_back(ToUtf8(query.GetFields(i).GetAsString()));
    return lines;
}

} // namespace

void AddProtocolHead(VdaText& text, std::string_view subject, int record, ProtocolParty left, ProtocolParty right,
                     int identity) {
    std::vector<std::string> leftLines = FindAddress(text(record, left.field));
    // The right number is looked up only when the left one is not found; if the left is the
    // customer, the right must be us.
    std::vector<std::string> rightLines =
        leftLines.empty() ? FindAddress(text(record, right.field)) : OwnAddressLines(identity);
    // Now the right party is the customer, so the left is us. When neither number is found, both
    // sides stay empty.
    if (leftLines.empty() && !rightLines.empty())
        leftLines = OwnAddressLines(identity);
    // Pads both sides to the same height, since the loop below indexes them together and either
    // may be empty.
    leftLines.resize(kAddressLines);
    rightLines.resize(kAddressLines);

    text.AddLines({"$$AC$$Kontroll-Protokoll", Format("$$AC$$der durch DFÜ überstellten %s", subject), "", "$$LINE_2$$",
                   "$$FRAME_0[50]$$", "Lieferant/Leistungsemfänger$$-$$Kunde/Leistungsersteller", " $$-$$ "});
    text.AddCells({left.caption + text(record, left.field), right.caption + text(record, right.field)});
    // Addresses are free text, so they are escaped lest characters in them be read as markup.
    for (std::size_t i = 0; i < kAddressLines; ++i)
        text.AddCells({EscapeMarkup(leftLines[i]), EscapeMarkup(rightLines[i])});
    text.Add("$$ENDFRAME$$");
    AddProtocolRule(text);
}

void AddTransmissionLine(VdaText& text, int record) {
    text.Add(
        Format("Übertragugnsnummer-Alt: %s / Neu: %s / Datum: %s", text(record, 5), text(record, 6), text(record, 7)));
}

void AddProtocolRule(VdaText& text) {
    text.AddLines({"", "$$LINE_2$$", ""});
}

void AddCounterTable(VdaText& text, int trailer, std::span<const RecordCounter> counters) {
    std::vector<std::string> types;
    std::vector<std::string> values;
    for (const auto [record, field] : counters) {
        types.push_back(std::to_string(record));
        values.push_back(text(trailer, field));
    }
    // The frame needs one width for each counter: three counters give "$$FRAME_0[10,10,10]$$".
    text.AddLines({Format("$$FRAME_0[%s]$$", JoinStrings(std::vector<std::string>(counters.size(), "10"), ",")),
                   JoinStrings(types, kColumnMark), JoinStrings(values, kColumnMark), "$$ENDFRAME$$"});
}

void DefProtocolSettings(std::string_view section) {
    DefVdaSetting(section, "PartnerProtocol", "");
    DefVdaSetting(section, "PrintProtocol", "");
}

TMessageAutoProcessOptions ProtocolAutoProcOptions(std::string_view section, std::string_view partnerID) {
    const std::string partners = VdaSetting(section, "PartnerProtocol", "");
    // An empty setting means that nothing is printed automatically.
    return {.print = !partners.empty() && ListAdmitsPartner(partners, partnerID)};
}

std::vector<std::string> OwnAddressLines(int identity) {
    const TVDAPrefs_Adress own = VDAPrf().GetAdr(identity);
    // The same order as the columns in FindAddress, so that the two addresses line up row by row.
    return {own.name1, own.name2, own.str, own.plzOrt, own.extra};
}

} // namespace qx5
