#pragma once

#include "edi/messages/vda/vda_text.h"

// What the control protocols of delivery notes and credit notes share. Their texts are German in every language.

namespace qx5 {

/// One of the two parties: the caption of its number, and the header record's field that holds it.
struct ProtocolParty {
    const char* caption;
    int field;
};

/// The title, and the addresses of the parties side by side. The one that the address table does not have is ours.
/// Throws when there is no such table.
void AddProtocolHead(VdaText& text, std::string_view subject, int record, ProtocolParty left, ProtocolParty right,
                     int identity);
void AddTransmissionLine(VdaText& text, int record);
/// A rule between two empty lines.
void AddProtocolRule(VdaText& text);
/// A frame with the record types above the values of their counters in the closing record.
void AddCounterTable(VdaText& text, int trailer, std::span<const RecordCounter> counters);

/// Declares the two protocol settings of a section.
void DefProtocolSettings(std::string_view section);
/// A protocol is printed automatically for the partners of the section's setting "PartnerProtocol".
TMessageAutoProcessOptions ProtocolAutoProcOptions(std::string_view section, std::string_view partnerID);

/// Our own name, second name, street, town and extra line.
std::vector<std::string> OwnAddressLines(int identity);

} // namespace qx5
