#pragma once

#include "common/partners/fixed_file_names.h"
#include "common/transfer/transport.h"
#include "partners/oftp_partner_edit.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// The connection type that the OFTP partner form lays itself out for.
enum class OftpMode { isdn = 0, tcp = 1, tls = 2 };

OftpMode ModeOf(TL3Type type);
/// The mode of an OFTP partner type; any other counts as TCP.
OftpMode ModeOf(TPartnerType type);
TL3Type L3TypeOf(OftpMode mode);
TPartnerType PartnerTypeOf(OftpMode mode);
int DefaultPort(OftpMode mode);

// What each page of the OFTP partner form shows of a partner, as its boxes hold it.

struct OftpGeneralValues {
    bool enabled = true;
    std::string name;
    std::string host; ///< the ISDN number, or the host without its port
    std::string port; ///< TCP and TLS only
    std::string incomingNumbers;
    bool reserveChannel = false;
    AnsiString ownPassword;
    AnsiString partnerPassword;
    AnsiString ssidICD, ssidCode, ssidCSA;
    char odetChar = 'O';
    AnsiString sfidICD, sfidCode, sfidCSA;
    std::string group; ///< the name; empty for none
    std::string inDir;
    std::string outDir;

    bool operator==(const OftpGeneralValues&) const = default;
};

struct OftpNotesValues {
    std::vector<std::string> notes;
    bool showFirstLine = false;

    bool operator==(const OftpNotesValues&) const = default;
};

struct OftpFileValues {
    bool extendedFileSettings = false;
    TOdetFileFormat fileFormat = TOdetFileFormat::offUnstructured;
    int fixSize = 128;
    int varSize = 44;
    std::string receiveTemplate;
    bool fullCharset = false;
    bool ebcdicReceive = false;
    bool ebcdicSend = false;
    bool setCRLF = false;    ///< the partner's own choice, which variable records override while they are chosen
    bool removeCRLF = false; ///< likewise
    bool timeStamp = false;
    bool timeStampGroup = false;
    bool timeStampFile = false;

    bool operator==(const OftpFileValues&) const = default;
};

struct OftpFixNameValues {
    std::optional<TFixedFileNames> fixedNames; ///< in the order in which the rules apply; none for no rule

    bool operator==(const OftpFixNameValues&) const = default;
};

struct OftpSpecialValues {
    bool specialFunctions = false;
    std::string x25Address;
    std::string userDataL1;
    std::string userDataL2;
    int credits = 15;
    int bufferSize = 2048;
    bool blindEERP = false;
    bool disableV42bis = false;
    char accountType = 'B';
    bool passive = false;
    char protocol = '5'; ///< "1" 1.2, "2" 1.3, "4" 1.4, "5" 2.0
    bool negotiable = true;
    std::string userGroups;

    bool operator==(const OftpSpecialValues&) const = default;
};

struct OftpSecurityValues {
    bool autoCert = false;
    TTLSVersion maxTLS = TTLSVersion::tvTLS13;
    bool noDomainCheck = false;
    bool noPFS = false;
    bool secureAuth = false;
    bool outCrypt = false, outSign = false, outGZip = false, outSignEERP = false;
    bool inCrypt = false, inSign = false, inGZip = false, inSignEERP = false;
    int cipherSuite = 1; ///< 1 to 7

    bool operator==(const OftpSecurityValues&) const = default;
    /// Whether any OFTP 2 feature is chosen.
    bool AnyOftp2Feature() const;
};

struct OftpEdiValues {
    bool ediActive = false;
    std::string ediFileMask;
    int ediCharset = 0;    ///< 0 ASCII, 1 EBCDIC, 2 ASCII and VDA EBCDIC
    std::string ediFilter; ///< empty for none

    bool operator==(const OftpEdiValues&) const = default;
};

struct OftpOwnIdValues {
    int ownSSIDIdx = 0;
    int ownSFIDIdx = 0;

    bool operator==(const OftpOwnIdValues&) const = default;
};

/// Everything that the OFTP partner form shows of a partner: the values of its pages, and the connection type that
/// it lays itself out for.
struct OftpPartnerValues : OftpGeneralValues,
                           OftpNotesValues,
                           OftpFileValues,
                           OftpFixNameValues,
                           OftpSpecialValues,
                           OftpSecurityValues,
                           OftpEdiValues,
                           OftpOwnIdValues {
    OftpMode mode = OftpMode::tcp;

    bool operator==(const OftpPartnerValues&) const = default;
};

/// What the form shows of the current record. `groupName` names the partner's group, if any.
OftpPartnerValues LoadOftpPartner(const TOFTPPartnerRead& record);

/// Writes the values into the current record. With `loaded`, the values as they were shown at opening, a value that
/// was not changed leaves the record's own as it is, so that opening and saving changes nothing; without it (a copy)
/// every value is written. Gives whether the protocol version had to be raised to 2.0 for the chosen features.
bool SaveOftpPartner(const OftpPartnerValues& values, const std::optional<OftpPartnerValues>& loaded,
                     TOFTPPartnerEdit& record);

/// What the number box holds for an address: the ISDN number, or host and port.
struct PartnerAddress {
    std::string host;
    std::string port;
};
PartnerAddress SplitAddress(std::string_view stored, OftpMode mode);
/// The address to store; ":" and the port only when it is not the type's default.
std::string JoinAddress(const PartnerAddress& address, OftpMode mode);

/// Of the incoming numbers or white-listed addresses, only digits, "." and ",".
std::string FilterIncomingNumbers(std::string_view text);

/// A rule of the form that refused a value: the message, and where the form puts the operator.
struct FormFault {
    std::string message;
    std::string page;
    std::string box;
};

std::optional<std::string> CheckPartnerName(std::string_view name, std::string_view exemptKeyCode);
std::optional<std::string> CheckPassword(AnsiView password);
/// Refuses what does not fit the table: a port outside 1 to 65535 and an address longer than its column.
std::optional<std::string> CheckAddress(const PartnerAddress& address, OftpMode mode);
/// An empty folder, or one of three characters or fewer.
std::optional<std::string> CheckFolderValid(std::string_view folder);
/// Whether the two folders name the same one: outgoing compares without regard to case, incoming with it.
bool SameFolders(std::string_view inDir, std::string_view outDir, bool ignoreCase);
/// For masks and receive templates: a quote, slash, backslash, bar or angle bracket.
bool HasInvalidFileNameChars(std::string_view text);

/// The own Odette IDs as the lists of the form show them: the default one first, marked so, and no padding.
struct OwnIDEntry {
    int index;
    std::string text;
};
std::vector<OwnIDEntry> OwnIDEntries();
/// The own ID of that index, without its padding.
std::string OwnIDText(int index);

/// Whether the fixed-name rule can be stored.
std::optional<std::string> CheckFixNameLine(const TFixNameLine& line);

/// The next number that the counter gives out, and the setting to store for the next number `text`.
int NextCounterValue(std::string_view counterPath);
/// Stores `text` as the next number; false for a text that is no whole number.
bool SetNextCounterValue(std::string_view counterPath, std::string_view text);

} // namespace qx5
