/*
 * Turns own-ID records into rows of text and back, and decides which of them may be saved. Two
 * tables give the caption and edit mode of the rows, and value functions read and write the fields
 * by row position. Missing station information reads as empty text and is created by the first
 * write that needs it. Validation and the ID check work on the caller's list without changing it
 * and report a result. Saving hands copies to the mandant manager and then stores the list once.
 */
#include "gui/contact/station_rules.h"

#include "common/transfer/cert_usage.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"

#include <arpa/inet.h>

namespace qx5 {
namespace {

using enum TItemMode;

// Indexed by the numeric value of TStationPos, so the entries must stay in the enum's order. The
// array size is fixed by kStationRows: a forgotten entry still compiles and leaves a null caption,
// while a surplus one does not compile.
constexpr std::array<StationRowSpec, kStationRows> kStationSpecs{{
    {TrNoop("Station SSID/SFID"), imStatic},
    {TrNoop("Host name*"), imEdit},
    {TrNoop("Outbound IP address"), imEdit},
    {TrNoop("DUNS"), imEdit},
    {TrNoop("Station name*"), imEdit},
    {TrNoop("Company name*"), imEdit},
    {TrNoop("Address line"), ImMemo},
    {TrNoop("City"), imEdit},
    {TrNoop("ZIP code"), imEdit},
    {TrNoop("Country"), imComboBox},
    {TrNoop("Issuer ID code*"), imEdit25},
    {TrNoop("Info Document URL"), imEdit},
}};

// Indexed by TContactPos in the same way, with kContactRows as its size.
constexpr std::array<StationRowSpec, kContactRows> kContactSpecs{{
    {TrNoop("Name*"), imEdit35},
    {TrNoop("Description"), imEdit},
    {TrNoop("Phone(s)"), ImMemo},
    {TrNoop("Email(s)"), ImMemo},
    {TrNoop("URL"), imEdit},
}};

std::string Lines(const std::vector<std::string>& lines) {
    return JoinStrings(lines, std::string_view("\n"));
}

/// The non-empty trimmed lines.
std::vector<std::string> ToLines(const std::string& text) {
    // Blank lines vanish and each line is trimmed by itself: "a", "", " b " gives the two items
    // "a" and "b". Text with nothing but blanks gives an empty list.
    std::vector<std::string> lines;
    for (const std::string& line : SplitStrings(text, '\n'))
        if (std::string trimmed = Trim(line); !trimmed.empty())
            lines.push_back(std::move(trimmed));
    return lines;
}

bool IsIPAddress(const std::string& text) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::string MustNotBeEmpty(const StationRowSpec& row) {
    return Format(Tr("The entry in \"%s\" must not be empty!"), Tr(row.caption));
}

} // namespace

// A position outside the table throws std::out_of_range, because at() checks the index.
const StationRowSpec& StationRow(TStationPos position) {
    return kStationSpecs.at(static_cast<std::size_t>(position));
}

const StationRowSpec& ContactRow(TContactPos position) {
    return kContactSpecs.at(static_cast<std::size_t>(position));
}

std::optional<int> EditLimit(TItemMode mode) {
    switch (mode) {
    case imEdit02: return 2;
    case imEdit25: return 25;
    case imEdit35: return 35;
    default: return std::nullopt;
    }
}

std::string StationHeading(const TMandant& station, bool isDefault) {
    std::string heading = Tr("Station information*") + " - " + Trim(ToUtf8(station.sxID));
    if (isDefault)
        heading += " " + Tr("(Default)");
    return heading;
}

std::string StationValue(const TMandant& station, TStationPos position) {
    using enum TStationPos;
    // These three values live in the station itself, so they must be answered before the test for
    // missing station information.
    if (position == stpSSID)
        return ToUtf8(station.sxID);
    if (position == stpHostName)
        return station.hostName;
    if (position == stpOutboundIP)
        return station.outboundIP;
    if (!station.stationInfo)
        return {};
    const TStationInformation& info = *station.stationInfo;
    switch (position) {
    case stpDUNS: return info.duns;
    case stpStationName: return info.stationName;
    case stpCompanyName: return info.companyName;
    case stpAddressLine: return Lines(info.addressLines);
    case stpCity: return info.city;
    case stpZipCode: return info.zipCode;
    case stpCountry: return info.country;
    case stpIssuerID: return info.issuerIDCode;
    case stpInfoDocURL: return info.infoDocumentURL;
    default: return {};
    }
}

void SetStationValue(TMandant& station, TStationPos position, const std::string& value) {
    using enum TStationPos;
    const std::string text = Trim(value);
    // The ID row is left alone before anything else happens, so a write to it cannot create an
    // empty station information.
    if (position == stpSSID)
        return;
    if (position == stpHostName)
        return void(station.hostName = text);
    if (position == stpOutboundIP)
        return void(station.outboundIP = text);
    // Reached for the remaining rows only. Even an empty value creates the information here, after
    // which stationInfo is set.
    TStationInformation& info = station.stationInfo ? *station.stationInfo : station.stationInfo.emplace();
    switch (position) {
    case stpDUNS: info.duns = text; break;
    case stpStationName: info.stationName = text; break;
    case stpCompanyName: info.companyName = text; break;
    // Takes the untrimmed value, since ToLines trims line by line and drops the blank ones.
    case stpAddressLine: info.addressLines = ToLines(value); break;
    case stpCity: info.city = text; break;
    case stpZipCode: info.zipCode = text; break;
    case stpCountry: info.country = text; break;
    case stpIssuerID: info.issuerIDCode = text; break;
    case stpInfoDocURL: info.infoDocumentURL = text; break;
    default: break;
    }
}

std::string ContactValue(const TContactInformation& contact, TContactPos position) {
    switch (position) {
    case TContactPos::ctpName: return contact.name;
    case TContactPos::ctpDescription: return contact.description;
    case TContactPos::ctpPhones: return Lines(contact.phone);
    case TContactPos::ctpEmail: return Lines(contact.email);
    case TContactPos::ctpURL: return contact.url;
    }
    return {};
}

void SetContactValue(TContactInformation& contact, TContactPos position, const std::string& value) {
    switch (position) {
    case TContactPos::ctpName: contact.name = Trim(value); break;
    case TContactPos::ctpDescription: contact.description = Trim(value); break;
    case TContactPos::ctpPhones: contact.phone = ToLines(value); break;
    case TContactPos::ctpEmail: contact.email = ToLines(value); break;
    case TContactPos::ctpURL: contact.url = Trim(value); break;
    }
}

void GiveStationInformation(TMandant& station, const AnsiString& defaultID, const std::optional<Certificate>& tls,
                            const std::function<bool(const std::string&)>& resolves) {
    // emplace() discards any information already present, contacts included, so call this only for
    // a station that has none.
    TStationInformation& info = station.stationInfo.emplace();
    info.issuerIDCode = Trim(ToUtf8(defaultID));
    info.contacts.emplace_back();
    if (!tls)
        return;
    // The first alternative DNS name wins and is taken without a lookup. The common name is tried
    // only when there are no such names, and it counts only if `resolves` is set and confirms it,
    // as a common name need not be a host name.
    if (const auto names = tls->AltDnsNames(); !names.empty())
        station.hostName = names.front();
    else if (const std::string name = tls->Subject().CommonName(); !name.empty() && resolves && resolves(name))
        station.hostName = name;
    if (const auto addresses = tls->AltIpAddresses(); !addresses.empty())
        station.outboundIP = addresses.front();
}

std::optional<Certificate> OwnTLSCertificate() {
    return CertDB().GetOwnCert(0, TCertUsage::cuOFTP2_TLS, cert_item::kOftp2, Now());
}

std::optional<StationFault> ValidateStations(const std::vector<TMandant>& stations) {
    using enum TStationPos;
    for (std::size_t index = 0; index < stations.size(); ++index) {
        const TMandant& station = stations[index];
        if (station.markedForDelete)
            continue;
        const auto fault = [&](TStationPos row, std::string message) {
            return StationFault{index, std::nullopt, static_cast<int>(row), std::move(message)};
        };
        if (Trim(station.hostName).empty())
            return fault(stpHostName, MustNotBeEmpty(StationRow(stpHostName)));
        if (!Trim(station.outboundIP).empty() && !IsIPAddress(Trim(station.outboundIP)))
            return fault(stpOutboundIP,
                         Format(Tr("The IP address in \"%s\" is not valid!"), Tr(StationRow(stpOutboundIP).caption)));
        // StationValue yields empty text when there is no station information, so such a station
        // is reported here at its station name row.
        for (const TStationPos row : {stpStationName, stpCompanyName, stpIssuerID})
            if (Trim(StationValue(station, row)).empty())
                return fault(row, MustNotBeEmpty(StationRow(row)));
        if (!station.stationInfo)
            continue;
        // An empty contact list passes; each contact that exists needs a name. The row reported is
        // then a TContactPos, which the filled `contact` member tells apart from a station row.
        for (std::size_t contact = 0; contact < station.stationInfo->contacts.size(); ++contact)
            if (Trim(station.stationInfo->contacts[contact].name).empty())
                return StationFault{index, contact, static_cast<int>(TContactPos::ctpName),
                                    MustNotBeEmpty(ContactRow(TContactPos::ctpName))};
    }
    return std::nullopt;
}

IdCheck CheckOdetteID(AnsiView candidate, std::optional<AnsiView> current, const std::vector<TMandant>& stations) {
    const AnsiString id = Trim(AnsiString(candidate));
    // Empty and one-character entries are refused after trimming, so " A " asks again.
    if (id.size() <= 1)
        return IdCheck::askAgain;
    // Must come before the search: the edited station is itself in the list, and its own ID would
    // otherwise be reported as used.
    if (current && Trim(AnsiString(*current)) == id)
        return IdCheck::unchanged;
    // Stations marked for deletion are compared too, so their IDs still count as used.
    for (const TMandant& station : stations)
        if (Trim(station.sxID) == id)
            return IdCheck::used;
    return IdCheck::accepted;
}

void SaveStations(const std::vector<TMandant>& stations) {
    // Each station is copied on purpose: the index assigned below stays in the copy, and the
    // caller's new stations keep -1.
    for (TMandant station : stations) {
        // An index of -1 means the manager does not know the station yet. It needs an index from
        // AddNewID before Update; a known station marked for deletion goes to Update with its
        // mark.
        if (station.manIdx == -1) {
            if (station.markedForDelete)
                continue;
            station.manIdx = MandantManager().AddNewID(station.sxID);
        }
        MandantManager().Update(station);
    }
    MandantManager().SaveListAsXML();
}

} // namespace qx5
