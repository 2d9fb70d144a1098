/*
 * Checks, proposes and stores what the new-partner wizard works with, apart from its pages. A
 * setup document is tested and listed as station rows, the chosen stations yield default values,
 * and CreateWizardPartners turns the collected result into records. The check functions share one
 * convention: a message or fault means refused, nullopt means accepted. Widths are compared after
 * conversion to ANSI, since the UTF-8 text can be longer than what is counted. The creating
 * functions take the result as it is and do not repeat the checks, so these have to come first.
 */
#include "gui/partner_wizard/partner_wizard_rules.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/partners/oftp_partner_values.h"
#include "gui/widgets/ask_yes_no.h"
#include "oftp/setup/pdx.h"
#include "partners/oftp_partner_edit.h"
#include "partners/ssid_groups.h"
#include "platform/file_names.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

// Limits for the ANSI form of a text, both ends included: a name of 70 passes and one of 71 is
// refused.
constexpr std::size_t kNameWidth = 70;
constexpr std::size_t kAddressWidth = 40;
constexpr std::size_t kFolderWidth = 80;
/// Room for " (99)" behind a folder name.
constexpr std::size_t kNumberingRoom = 6;

// The order counts: it sets the order of the blocks in the station list, and of the groups and
// partners made from several stations. A transport that is not listed here gets no rows, even if
// the document has a connection for it.
constexpr TL3Type kStationTypes[] = {TL3Type::l3tTCPIP, TL3Type::l3tTLS};

std::string TransportName(TL3Type type) {
    return type == TL3Type::l3tTLS ? "OFTP2" : "OFTP/TCP";
}

/// "host" or "host:port" of the document's inbound connection of that type, as the record stores it.
std::optional<std::string> StationAddress(const TOFTPCommSetup& setup, TL3Type type) {
    // No inbound connection of this type gives nullopt, which DefaultsForStations turns into a
    // passive partner. That differs from a connection with an empty host, which still gives a
    // text.
    const auto in = setup.inboundConnections.find(type);
    if (in == setup.inboundConnections.end())
        return std::nullopt;
    std::string address = in->second.serverHost;
    const int defaultPort = DefaultPort(type == TL3Type::l3tTLS ? OftpMode::tls : OftpMode::tcp);
    // Port 0 and the default port of the mode are left out. Host "edi" with port 4100, where that
    // is not the default, gives "edi:4100".
    if (in->second.port != 0 && in->second.port != defaultPort)
        address += Format(":%d", in->second.port);
    return address;
}

const TStation* SubStationOf(const TOFTPCommSetup& setup, const TStationInfo& station) {
    // Null stands for the main station. Otherwise the pointer leads into `setup`, which has to
    // outlive it, and an index past the sub-stations makes at() throw.
    return station.SubStationIdx < 0 ? nullptr : &setup.subStations.at(station.SubStationIdx);
}

std::string StationName(const TOFTPCommSetup& setup, const TStationInfo& station) {
    const std::string& main = setup.stationInformation.stationName;
    if (station.SubStationIdx < 0)
        return main;
    return Format("%s - %s", main, setup.subStations.at(station.SubStationIdx).stationInformation.stationName);
}

std::vector<std::string> NonBlank(const std::vector<std::string>& texts) {
    std::vector<std::string> kept;
    // Trimming serves the test only; the texts that stay keep their own blanks.
    std::ranges::copy_if(texts, std::back_inserter(kept), [](const std::string& t) { return !Trim(t).empty(); });
    return kept;
}

/// The validator's texts for one station.
std::vector<std::string> StationWarnings(const TOFTPCommSetup& setup, const TStation* subStation, TL3Type type) {
    std::vector<std::string> texts;
    TPDX pdx;
    // The callback writes into the local list, so it has to be set before the validations below
    // and both have to run within this function.
    pdx.SetErrorProc([&](int, const std::string& text) { texts.push_back(text); });
    // This validation takes no sub-station, so it runs for the main station alone and its texts
    // are not repeated under every sub-station.
    if (!subStation)
        pdx.ValidateManualImport(setup, nullptr);
    pdx.ValidateGlobalPreferences(setup, subStation, true, type);
    return NonBlank(texts);
}

/// The group question for a new record not saved yet; gives the group it is to join, if any.
std::string AskSSIDGroup(AnsiView ssid, TPartnerType type) {
    const SSIDMember self{AnsiString(ssid), "xyz123", type};
    const SameSSIDTest test = TestSameSSID(self);
    const std::string title = Tr("Group partners using same SSID");
    // The returned key is not yet stored with the new partner: the caller sets it on the record
    // before saving. An empty text means no group, whether the operator declined, nothing matched
    // or the matches lie in several groups.
    switch (test.result) {
    case TSameSSIDResult::ssrNoGroup:
        if (AskYesNo(
                title,
                Format(
                    Tr("It is recommended to add all partners using the same SSID into one SSID group. %d other partners are using the same SSID as this partner. Do you want to "
                       "create a new SSID group and add all partners using this SSID?"),
                    test.count))) {
            const std::string group = AddPartnerToGroup(self);
            // The group is saved here, ahead of the partner that will refer to it.
            Partners().SaveGroups();
            return group;
        }
        return {};
    case TSameSSIDResult::ssrOneGroup:
    case TSameSSIDResult::ssrLastInGroup:
        if (AskYesNo(
                title,
                Format(
                    Tr("It is recommended to add all partners using the same SSID into one SSID group. At least one other partner using the same SSID as this partner and is "
                       "assigned to the SSID group \"%s\". Do you want to add this partner to "
                       "that SSID group?"),
                    Partners().KeyCodeToName(test.groupKey))))
            return test.groupKey;
        return {};
    case TSameSSIDResult::ssrMultipleGroups:
        MyWin().ShowWarning(Tr("Other partners using the same SSID as this partner are assigned to multiple SSID "
                               "groups. It is recommended to regroup all partners using the same SSID into a single "
                               "SSID group."));
        return {};
    case TSameSSIDResult::ssrNoDuplicate: return {};
    }
    return {};
}

/// The certificates of the chosen stations that pass validation. The operator has seen them on the certificate
/// page and imports the document on purpose, so it counts as secured.
TPDXAcceptedCerts AcceptedCertificates(const NewPartnerResult& result) {
    TPDX pdx;
    // One validator goes through all chosen stations and is asked once at the end, so its answer
    // covers the whole choice. No error callback is set; BuildStationRows gathers the texts for
    // the operator.
    for (const TStationInfo& station : result.stations)
        pdx.ValidateGlobalPreferences(*result.setup, SubStationOf(*result.setup, station), true, station.Connection);
    return pdx.AcceptedCerts();
}

std::string CreateEPSPartner(const NewPartnerResult& result) {
    std::unique_ptr<TPartnerDB> record = Partners().GetNewPartner(TPartnerType::ptEPS);
    if (!record)
        throw Exception(Tr("There is no table for EPS partners."));
    record->SetName(Trim(result.name));
    record->SetDirIncoming(Trim(result.inDir));
    record->SetDirOutgoing(Trim(result.outDir));
    // The record is stored disabled, unlike the OFTP records below, where this code leaves the
    // enabled state alone.
    record->SetEnabled(false);
    record->SaveCurrentSet();
    return record->GetKeyCode();
}

TL3Type L3TypeOfPartner(TPartnerType type) {
    switch (type) {
    case TPartnerType::ptOFTP_ISDN: return TL3Type::l3tISDN;
    case TPartnerType::ptOFTP2: return TL3Type::l3tTLS;
    // Plain TCP is the fallback for every type not named above, so a new partner type with another
    // transport needs its own case.
    default: return TL3Type::l3tTCPIP;
    }
}

// Makes one group for each transport in use and one partner for each chosen station. From the
// typed values only the name and the two passwords are read; the name goes to the groups, and
// InitFromPDX gets the document for the partners.
std::vector<std::string> CreateStationPartners(const NewPartnerResult& result) {
    const TOFTPCommSetup& setup = *result.setup;
    const TPDXAcceptedCerts accepted = AcceptedCertificates(result);
    std::vector<TL3Type> types;
    // Walks the fixed transport order, not the order of the choice, so each transport enters once
    // however many stations use it.
    for (const TL3Type type : kStationTypes)
        if (std::ranges::any_of(result.stations, [&](const TStationInfo& s) { return s.Connection == type; }))
            types.push_back(type);
    std::vector<std::string> created;
    TOFTPPartnerEdit editor;
    for (const TL3Type type : types) {
        // Stations of both transports need two distinct group names: "Plant" becomes "Plant
        // (OFTP/TCP)" and "Plant (OFTP2)". With a single transport the name stays "Plant".
        const std::string groupName =
            types.size() > 1 ? Format("%s (%s)", Trim(result.name), TransportName(type)) : Trim(result.name);
        const std::string group = Partners().AddGroup(groupName);
        // Groups are written before the partners that carry their key.
        Partners().SaveGroups();
        for (const TStationInfo& station : result.stations) {
            if (station.Connection != type)
                continue;
            // The editor is shared by all rounds, so each station has to begin with a new set
            // before any value is written.
            editor.GetNewSet();
            editor.SetL3Type(type);
            editor.SetGroup(group);
            editor.SetOwnPassword(result.ownPassword);
            // The password test below depends on this call having run, as it looks at what the
            // document brought along.
            InitFromPDX(editor, setup, SubStationOf(setup, station), std::nullopt, accepted);
            // A document without a session password: the operator entered it once for all its stations.
            if (Trim(editor.GetPartnerPassword()).empty())
                editor.SetPartnerPassword(result.partnerPassword);
            editor.SaveCurrentSet();
            created.push_back(editor.GetKeyCode());
        }
    }
    return created;
}

// Makes one partner from the typed values, then lets the document add to it if there is one. The
// order matters: UpdateFromPDX works on a record that already holds its transport, address and
// IDs.
std::string CreateOFTPPartner(const NewPartnerResult& result) {
    TOFTPPartnerEdit editor;
    editor.GetNewSet();
    editor.SetL3Type(L3TypeOfPartner(result.type));
    editor.SetName(Trim(result.name));
    editor.SetAddress(result.numberOrHost);
    // An OFTP2 record is fixed to one protocol level with negotiation switched off; ISDN and TCP
    // records keep what GetNewSet() gave them.
    if (result.type == TPartnerType::ptOFTP2) {
        editor.SetFlagsField(PartnerFlag::ProtocolLevel, '5');
        editor.SetFlagsField(PartnerFlag::ProtocolNegotiable, 'N');
    }
    editor.SetSSID(result.ssid);
    editor.SetSFID(result.sfid);
    editor.ChangeSpecialFuncs().firstOdetChar = result.sfidOdetChar;
    editor.SetOwnPassword(result.ownPassword);
    editor.SetPartnerPassword(result.partnerPassword);
    editor.SetDirIncoming(Trim(result.inDir));
    editor.SetDirOutgoing(Trim(result.outDir));
    editor.SetPassiveConn(result.passive);
    if (result.setup) {
        editor.SetFlagFieldBool(PartnerFlag::AutoCertSupport, true);
        // A result with a document needs at least one station; with an empty list at() throws
        // before anything is saved.
        const TStationInfo& station = result.stations.at(0);
        UpdateFromPDX(editor, *result.setup, SubStationOf(*result.setup, station), AcceptedCertificates(result));
    }
    // Asked before the save, so that the partner and its group membership are stored in one go.
    // Declining leaves the group field untouched.
    if (const std::string group = AskSSIDGroup(result.ssid, result.type); !group.empty())
        editor.SetGroup(group);
    editor.SaveCurrentSet();
    return editor.GetKeyCode();
}

} // namespace

// Lists, for each transport with an inbound connection, a header, the main station and then all
// sub-stations. A document with both transports and two sub-stations gives 2 * (1 + 1 + 2) = 8
// rows; one with neither gives none.
std::vector<StationListRow> BuildStationRows(const TOFTPCommSetup& setup) {
    std::vector<StationListRow> rows;
    const std::string& mainName = setup.stationInformation.stationName;
    for (const TL3Type type : kStationTypes) {
        if (!setup.inboundConnections.contains(type))
            continue;
        // A header row carries no station, which tells it apart from rows that can be chosen.
        rows.push_back({.header = true, .lines = {Format(Tr("%s stations"), TransportName(type))}});
        rows.push_back({.lines = {mainName, "    SSID/SFID: " + ToUtf8(setup.odetteID)},
                        .warnings = StationWarnings(setup, nullptr, type),
                        .station = TStationInfo{type, -1}});
        for (std::size_t i = 0; i < setup.subStations.size(); ++i) {
            const TStation& sub = setup.subStations[i];
            // A sub-station shares the SSID of the main station and differs in its SFID. Its
            // position in the document becomes SubStationIdx, so the rows fit only the document
            // they were built from.
            rows.push_back({.lines = {Format("%s - %s", mainName, sub.stationInformation.stationName),
                                      "    SSID: " + ToUtf8(setup.odetteID), "    SFID: " + ToUtf8(sub.odetteID)},
                            .warnings = StationWarnings(setup, &sub, type),
                            .station = TStationInfo{type, static_cast<int>(i)}});
        }
    }
    return rows;
}

// Takes type, address and IDs from the first station alone; the others count only for the name. An
// empty choice gives the plain defaults.
StationDefaults DefaultsForStations(const TOFTPCommSetup& setup, const std::vector<TStationInfo>& stations) {
    StationDefaults d;
    if (stations.empty())
        return d;
    const TStationInfo& first = stations.front();
    d.type = first.Connection == TL3Type::l3tTCPIP ? TPartnerType::ptOFTP_TCP : TPartnerType::ptOFTP2;
    const TL3Type type = first.Connection;
    if (setup.session)
        d.partnerPassword = setup.session->password;
    if (const auto address = StationAddress(setup, type))
        d.host = *address;
    else
        d.passive = true;
    d.ssid = setup.odetteID;
    if (first.SubStationIdx < 0) {
        // For the main station the SFID equals the SSID. It is only filled in separately when the
        // ID does not begin with "O"; with "O0013QXB" the SFID stays empty and differentSfid
        // false.
        d.differentSfid = !setup.odetteID.starts_with('O');
        if (d.differentSfid)
            d.sfid = setup.odetteID;
    } else {
        d.differentSfid = true;
        d.sfid = setup.subStations.at(first.SubStationIdx).odetteID;
    }
    // One station gives a partner its own name. Several give a name for their group, taken from
    // the company, or from the main station if the company is blank.
    if (stations.size() == 1) {
        d.name = Partners().GenerateUnusedPartnerName(StationName(setup, first));
    } else {
        const std::string company = Trim(setup.stationInformation.companyName);
        const std::string base = company.empty() ? setup.stationInformation.stationName : company;
        d.name = Partners().GenerateUnusedPartnerName(Partners().GenerateUnusedPartnerName(base, "group"));
    }
    return d;
}

std::optional<std::string> CheckStationAddresses(const TOFTPCommSetup& setup,
                                                 const std::vector<TStationInfo>& stations) {
    // Stops at the first address that is too long. Stations without an inbound connection have no
    // address and pass.
    for (const TStationInfo& station : stations)
        if (const auto address = StationAddress(setup, station.Connection);
            address && ToAnsi(*address).size() > kAddressWidth)
            return Format(Tr("The address \"%s\" is longer than %d characters."), *address,
                          static_cast<int>(kAddressWidth));
    return std::nullopt;
}

std::optional<std::string> CheckSetupDocument(const TOFTPCommSetup& setup, bool loaded) {
    if (!loaded) {
        // The reader's own text may already say what failed.
        std::string reason = setup.ErrorText();
        // The message below puts its own heading in front, so the same heading is cut from the
        // reader's text to keep it from showing twice.
        if (const std::string prefix = Tr("Error loading PDX file:") + " "; reason.starts_with(prefix))
            reason.erase(0, prefix.size());
        return Format(Tr("Error loading PDX file:\r\n%s"), reason);
    }
    if (!setup.HasConnectionInfo())
        return Tr("The PDX file contains no connection settings. Import not possible.");
    return std::nullopt;
}

std::optional<std::string> CheckWizardName(std::string_view name) {
    const std::string trimmed = Trim(name);
    if (trimmed.empty())
        return Tr("The name cannot be empty!");
    if (ToAnsi(trimmed).size() > kNameWidth)
        return Format(Tr("The name must not be longer than %d characters."), static_cast<int>(kNameWidth));
    // Asked last, so an empty or overlong name gets its own message and no lookup. The trimmed
    // form is compared, as that is what gets stored.
    if (Partners().NameExists(trimmed))
        return Tr("A partner or group with this name already exists.\r\nPlease change the name.");
    return std::nullopt;
}

std::optional<std::string> CheckWizardAddress(std::string_view address, TPartnerType type) {
    const OftpMode mode = ModeOf(type);
    const std::string trimmed = Trim(address);
    // Kept as typed, a default port included.
    if (ToAnsi(trimmed).size() > kAddressWidth)
        return Format(Tr("The address must not be longer than %d characters."), static_cast<int>(kAddressWidth));
    // "host:" has a colon but no port, and is refused here rather than taken as a host without
    // one. ISDN numbers have no port and skip this test.
    if (mode != OftpMode::isdn && trimmed.find(':') != std::string::npos &&
        Trim(SplitAddress(trimmed, mode).port).empty())
        return Tr("The port must be a number from 1 to 65535.");
    return CheckAddress(SplitAddress(trimmed, mode), mode);
}

std::optional<std::string> CheckWizardOdetteId(AnsiView id, std::string_view caption) {
    // The parts stand at fixed places of the 25 characters, each left-aligned and padded with blanks.
    constexpr std::pair<std::size_t, std::size_t> kParts[] = {{1, 4}, {5, 14}, {19, 6}};
    // Cut and padded to exactly 25 characters, so the fixed positions below exist for any input,
    // an empty one included. The first character is not tested.
    AnsiString text(id.substr(0, 25));
    text.resize(25, ' ');
    bool sound = text[1] != ' ';
    for (const auto& [start, length] : kParts) {
        const AnsiView part = AnsiView(text).substr(start, length);
        // Once a part has a blank, only blanks may follow. "O0013QXB" splits into "0013", "QXB"
        // and an empty part and passes; "O0013 QXB" has a second part beginning with a blank
        // before "QXB" and is refused.
        const std::size_t blank = part.find(' ');
        sound = sound && (blank == AnsiView::npos || part.find_first_not_of(' ', blank) == AnsiView::npos);
    }
    if (sound)
        return std::nullopt;
    return Format(Tr("The %s \"%s\" cannot identify the partner. An Odette ID is an \"O\" followed by up to 24 "
                     "letters, digits or the characters / - . & ( ) _ without blanks between them, such as "
                     "\"O0013QXB\"."),
                  caption, ToUtf8(AnsiString(Trim(id))));
}

WizardFolders DefaultWizardFolders(std::string_view partnerName) {
    // The delimiter that the base itself uses: a stored "%PROFILE%\\Odette\\In" or a plain "/srv/oftp/in".
    const auto withDelimiter = [](std::string base) {
        // Slashes are used only if the base has some and no backslash; a mixed base, or one
        // without either, gets a backslash. An empty base stays empty, so the proposal is then the
        // bare folder name.
        const bool slashes = base.find('/') != std::string::npos && base.find('\\') == std::string::npos;
        if (!base.empty() && base.back() != '\\' && base.back() != '/')
            base += slashes ? '/' : '\\';
        return base;
    };
    const std::string in = withDelimiter(Settings().Get(kBaseIn));
    const std::string out = withDelimiter(Settings().Get(kBaseOut));
    std::string name = MakeValidFileName(partnerName);
    if (name.empty())
        name = Tr("New partner");
    // Shortened first, so that the numbering still keeps two long names apart, and the folder fits its column.
    const std::size_t base = std::max(ToAnsi(in).size(), ToAnsi(out).size());
    // With a longer base of 30, the name is cut to 80 - 30 - 6 = 44. From a base of 74 on no room
    // is left, so the name stays whole and the width check has to refuse the result.
    if (base + kNumberingRoom < kFolderWidth) {
        AnsiString ansi = ToAnsi(name).substr(0, kFolderWidth - base - kNumberingRoom);
        // The cut can fall right behind a word, and the blank left at the end must not become part
        // of the folder name.
        name = ToUtf8(AnsiString(Trim(ansi)));
    }
    // One call serves both folders, so incoming and outgoing carry the same name and number.
    const std::string folder = Partners().GenerateUnusedDirName(name);
    return {in + folder, out + folder};
}

// Tests validity of both folders, then their length, then whether they differ. The first fault
// ends the check, so the operator sees one message and the box it belongs to.
std::optional<FolderFault> CheckWizardFolders(std::string_view inDir, std::string_view outDir) {
    if (auto fault = CheckFolderValid(inDir))
        return FolderFault{*fault, false};
    if (auto fault = CheckFolderValid(outDir))
        return FolderFault{*fault, true};
    const auto tooLong = [](std::string_view folder) { return ToAnsi(Trim(folder)).size() > kFolderWidth; };
    const std::string width =
        Format(Tr("The directory must not be longer than %d characters."), static_cast<int>(kFolderWidth));
    if (tooLong(inDir))
        return FolderFault{width, false};
    if (tooLong(outDir))
        return FolderFault{width, true};
    // Makes different spellings of one folder equal: "c:/odette/in" and "C:\Odette\In\" both
    // become "C:\ODETTE\IN\". The text alone is compared, not what the paths lead to on disk.
    const auto normal = [](std::string_view folder) {
        std::string text = UpperCase(ReplaceAll(Trim(folder), "/", "\\"));
        if (!text.ends_with('\\'))
            text += '\\';
        return text;
    };
    if (normal(inDir) == normal(outDir))
        return FolderFault{Tr("Incoming and outgoing directories must be different!"), false};
    return std::nullopt;
}

// Chooses the way by type and number of stations. One station of a document is made like a typed
// partner, with the document applied to it; only two or more take the group way.
std::vector<std::string> CreateWizardPartners(const NewPartnerResult& result) {
    switch (result.type) {
    case TPartnerType::ptEPS: return {CreateEPSPartner(result)};
    case TPartnerType::ptOFTP_ISDN:
    case TPartnerType::ptOFTP_TCP:
    case TPartnerType::ptOFTP2:
        if (result.setup && result.stations.size() > 1)
            return CreateStationPartners(result);
        return {CreateOFTPPartner(result)};
    // Other types make no record here, and the empty list tells the caller so.
    default: return {};
    }
}

} // namespace qx5
