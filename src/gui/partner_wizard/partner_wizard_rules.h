#pragma once

#include "common/partners/partner_info.h"
#include "common/transfer/transport.h"
#include "partners/setup/comm_setup.h"
#include "platform/ansi_string.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the new-partner wizard decides without its widgets: checks, proposals, the station list of a setup document,
// and the records that its result makes.

namespace qx5 {

/// One station of a setup document that the operator chose: the document's main station (-1) or a sub-station.
struct TStationInfo {
    TL3Type Connection = TL3Type::l3tTCPIP;
    int SubStationIdx = -1;

    bool operator==(const TStationInfo&) const = default;
};

/// A line of the station list: a header of a transport, or a station with its lines and the validator's warnings.
struct StationListRow {
    bool header = false;
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
    std::optional<TStationInfo> station;
};

/// The station list of a document: for TCP/IP, then TLS, when the document has inbound settings for it.
std::vector<StationListRow> BuildStationRows(const TOFTPCommSetup& setup);

/// What the wizard fills in from the chosen stations.
struct StationDefaults {
    TPartnerType type = TPartnerType::ptOFTP_TCP;
    AnsiString partnerPassword;
    bool passive = false;
    std::string host;
    AnsiString ssid;
    bool differentSfid = false;
    AnsiString sfid;
    std::string name;
};
StationDefaults DefaultsForStations(const TOFTPCommSetup& setup, const std::vector<TStationInfo>& stations);

/// Why the chosen stations cannot become partners: an address in the document longer than the table takes.
std::optional<std::string> CheckStationAddresses(const TOFTPCommSetup& setup,
                                                 const std::vector<TStationInfo>& stations);

/// Why a setup document cannot be imported; none when it can.
std::optional<std::string> CheckSetupDocument(const TOFTPCommSetup& setup, bool loaded);

/// The trimmed name: not empty, within the table's width, and the name of no partner or group.
std::optional<std::string> CheckWizardName(std::string_view name);
/// A host with an optional ":port" for a TCP type, or an ISDN number: the port 1 to 65535, the whole within the
/// table's address width. Empty is the caller's case.
std::optional<std::string> CheckWizardAddress(std::string_view address, TPartnerType type);

/// Why an Odette ID (RFC 5024, 5.4) typed for a new partner cannot identify it: nothing after its first character, or
/// a part (ICD, organisation code, sub-address) that does not start at its first position or has a blank inside.
/// `caption` names the box ("SSID", "SFID"). None when the ID will do.
std::optional<std::string> CheckWizardOdetteId(AnsiView id, std::string_view caption);

struct WizardFolders {
    std::string in;
    std::string out;
};
/// Below the two base folders, a folder named after the partner that no partner uses; a name that gives no usable
/// folder name, such as "..", proposes "New partner" instead.
WizardFolders DefaultWizardFolders(std::string_view partnerName);

/// A refused entry of the directories page: the message and whether the outgoing box is at fault.
struct FolderFault {
    std::string message;
    bool outgoing = false;
};
/// The checks before the folders are created, without the question about a shared outgoing folder.
std::optional<FolderFault> CheckWizardFolders(std::string_view inDir, std::string_view outDir);

/// All that the wizard collected; valid after it closed with OK.
struct NewPartnerResult {
    TPartnerType type = TPartnerType::ptOFTP2;
    std::string numberOrHost;
    std::string name;
    bool passive = false;
    AnsiString ssid;
    AnsiString sfid;
    bool differentSfid = false; ///< an SFID of its own was entered, which the Odette page checks
    char sfidOdetChar = 'O';
    AnsiString ownPassword;
    AnsiString partnerPassword;
    std::string inDir;
    std::string outDir;
    std::shared_ptr<const TOFTPCommSetup> setup;
    std::vector<TStationInfo> stations;
};

/// Makes the records of an EPS or OFTP partner, or of the OFTP partners and groups of several stations, and imports
/// the document's certificates that pass validation. Asks the SSID group question for a single OFTP partner.
/// Gives the key codes of the new partners; throws when a record cannot be made.
std::vector<std::string> CreateWizardPartners(const NewPartnerResult& result);

} // namespace qx5
