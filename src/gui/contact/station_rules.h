#pragma once

#include "partners/mandant_manager.h"
#include "platform/pki/certificate.h"

#include <functional>
#include <optional>

namespace qx5 {

/// The rows of a station on the station information page, in their order.
enum class TStationPos {
    stpSSID,
    stpHostName,
    stpOutboundIP,
    stpDUNS,
    stpStationName,
    stpCompanyName,
    stpAddressLine,
    stpCity,
    stpZipCode,
    stpCountry,
    stpIssuerID,
    stpInfoDocURL,
};
inline constexpr int kStationRows = 12;

/// The rows of a contact.
enum class TContactPos { ctpName, ctpDescription, ctpPhones, ctpEmail, ctpURL };
inline constexpr int kContactRows = 5;

/// How a row's value is edited: not at all, on a line (with at most 2, 25 or 35 characters), in several lines, or
/// by choosing from a list.
enum class TItemMode { imStatic, imEdit, imEdit02, imEdit25, imEdit35, ImMemo, imComboBox };

struct StationRowSpec {
    const char* caption; ///< untranslated; a "*" marks a value that must be given
    TItemMode mode;
};
const StationRowSpec& StationRow(TStationPos position);
const StationRowSpec& ContactRow(TContactPos position);
/// The most characters an editor of this kind takes; none for no limit.
std::optional<int> EditLimit(TItemMode mode);

/// "Station information* - O0013… (Default)".
std::string StationHeading(const TMandant& station, bool isDefault);

/// A row's value as text; lists are one item per line.
std::string StationValue(const TMandant& station, TStationPos position);
/// Stores a trimmed value. The Odette ID (position 0) is not changed here.
void SetStationValue(TMandant& station, TStationPos position, const std::string& value);
std::string ContactValue(const TContactInformation& contact, TContactPos position);
void SetContactValue(TContactInformation& contact, TContactPos position, const std::string& value);

/// Station information for an own ID that has none: the default ID as issuer, one empty contact, and host name and
/// outbound address from the own TLS certificate if there is one. `resolves` tells whether a common name names a host.
void GiveStationInformation(TMandant& station, const AnsiString& defaultID, const std::optional<Certificate>& tls,
                            const std::function<bool(const std::string&)>& resolves);
/// The own TLS certificate that is valid now, for the default ID.
std::optional<Certificate> OwnTLSCertificate();

/// The first row of the first station that cannot be saved, and why.
struct StationFault {
    std::size_t station;
    std::optional<std::size_t> contact;
    int row; ///< a `TStationPos`, or a `TContactPos` for a contact
    std::string message;
};
/// Stations marked for deletion are not checked: they will not be saved.
std::optional<StationFault> ValidateStations(const std::vector<TMandant>& stations);

/// Whether an Odette ID that the operator entered may stand for a station.
enum class IdCheck { askAgain, unchanged, used, accepted };
/// `current` is the ID being edited; none for a new station.
IdCheck CheckOdetteID(AnsiView candidate, std::optional<AnsiView> current, const std::vector<TMandant>& stations);

/// Writes the working copies into the own-ID list and saves it. A new station that was deleted again is not added.
void SaveStations(const std::vector<TMandant>& stations);

} // namespace qx5
