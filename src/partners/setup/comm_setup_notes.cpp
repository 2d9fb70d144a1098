/*
 * Turns a loaded setup into plain text lines for the operator: a heading with time and ID, the
 * company, further information, and the contacts of the main station and perhaps one sub-station.
 * The helpers append to the same list in reading order, and blank values mostly leave no line
 * behind.
 */
#include "foundation/dates.h"
#include "foundation/text.h"
#include "partners/setup/comm_setup.h"
#include "partners/setup/setup_services.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {
namespace {

using Lines = std::vector<std::string>;

// The pattern needs one "%s", which receives the trimmed value.
void AddIfFilled(Lines& lines, const std::string& pattern, std::string_view value) {
    if (!IsBlank(value))
        lines.push_back(Format(pattern, Trim(value)));
}

void AddCompany(Lines& lines, const TStationInformation& station) {
    lines.push_back(station.companyName);
    for (const std::string& line : station.addressLines)
        lines.push_back(Trim(line));
    // The blank depends on the zip code: "12345" and "Town" give "12345 Town", without a zip code
    // just "Town".
    lines.push_back(station.zipCode + (station.zipCode.empty() ? "" : " ") + station.city);
    auto* countries = FindService<ICountryNames>();
    // Without the name service the country is shown as the setup holds it.
    AddIfFilled(lines, "%s", countries ? countries->CountryName(station.country) : station.country);
    AddIfFilled(lines, Tr("DUNS: %s"), station.duns);
}

std::string PartnerAddresses(const TOFTPCommSetup& setup) {
    Lines addresses;
    // Connections without an address are skipped. If none has one, the joined text is empty and
    // the "Partner IP" line is dropped as well.
    for (const auto& [type, connection] : setup.outboundConnections)
        AddIfFilled(addresses, type == TL3Type::l3tTLS ? "%s (TLS)" : "%s (TCPIP)", connection.outboundIP);
    return JoinStrings(addresses, " / ");
}

void AddFurtherInformation(Lines& lines, const TOFTPCommSetup& setup) {
    // Collected apart, so that the heading is not written when nothing follows it.
    Lines further;
    AddIfFilled(further, Tr("Info URL: %s"), setup.stationInformation.infoDocumentURL);
    AddIfFilled(further, Tr("Partner IP: %s"), PartnerAddresses(setup));
    if (further.empty())
        return;
    lines.insert(lines.end(), {"", Tr("Further information:")});
    lines.insert(lines.end(), further.begin(), further.end());
}

void AddContacts(Lines& lines, const std::string& heading, const TStationInformation& station) {
    if (station.contacts.empty())
        return;
    const std::string indent(4, ' ');
    // The empty string sets the block off from the text before it.
    lines.insert(lines.end(), {"", Format(heading, station.stationName)});
    for (const TContactInformation& contact : station.contacts) {
        lines.push_back("- " + Trim(contact.name));
        AddIfFilled(lines, indent + "%s", contact.description);
        for (const std::string& phone : contact.phone)
            AddIfFilled(lines, indent + Tr("Phone: %s"), phone);
        for (const std::string& email : contact.email)
            AddIfFilled(lines, indent + Tr("Email: %s"), email);
        AddIfFilled(lines, indent + Tr("URL: %s"), contact.url);
    }
}

} // namespace

void TOFTPCommSetup::GetNotes(Lines& lines, const TStation* subStation) const {
    // Separates this import from notes that are already there; an empty list does not begin with a
    // blank line.
    if (!lines.empty())
        lines.emplace_back();
    lines.push_back(Format(Tr("===== Imported from PDX (time: %s / id: %s) ====="),
                           DateTimeToStrFmt(Tr("MM/DD/YYYY hh:mm:ss"), docDate), docID));
    lines.emplace_back();
    AddCompany(lines, stationInformation);
    AddFurtherInformation(lines, *this);
    AddContacts(lines, Tr("Station \"%s\" contacts:"), stationInformation);
    // The setup is a station too. If it is passed as the chosen one, its contacts would otherwise
    // appear twice.
    if (subStation && subStation != this)
        AddContacts(lines, Tr("Substation \"%s\" contacts:"), subStation->stationInformation);
}

} // namespace qx5
