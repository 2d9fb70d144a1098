#pragma once

#include "common/partners/fixed_file_names.h"
#include "common/transfer/transport.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// The options of an OFTP partner that have no column of their own. The memo "SPECIAL" holds them as ini text.
struct TSpecialFuncs {
    static constexpr int kDefaultRecordSize = 128;

    /// The own IDs are resolved through `MandantManager()`.
    static TSpecialFuncs Parse(AnsiView iniText);
    AnsiString ToIniText() const;

    /// The format letter of outgoing files: "F", "V", "T" or "U".
    char SendingFormat() const;

    // Files
    TOdetFileFormat fileFormat = TOdetFileFormat::offUnstructured;
    int maxRecSize = 0; ///< of fixed and variable records
    bool recordsWithLF = false;
    bool removeLinefeeds = false;
    bool ebcDicReceive = false;
    bool ebcDicSend = false;
    std::string patternInput; ///< for the names of received files
    std::optional<TFixedFileNames> fixedFileName;
    bool extendedFileName = false; ///< virtual names may hold all of Windows-1252
    bool useSendingDate = false;   ///< files are stamped with the time of sending ...
    bool sendingDateGroup = false; ///< ... which is unique within the partner's group,
    bool sendingDateFile = false;  ///< ... or counted for each file name
    bool blindEERP = false;        ///< the EERP does not wait for the post-processing

    // EDI
    bool ediActive = false;
    int ediEbcDicSetting = 0; ///< an `EDICharset`
    std::string ediFileMask = "*";
    std::string ediFilter;

    // Session
    char firstOdetChar = 'O'; ///< of the partner's SFID
    int specialBufSize = 0;   ///< 0 for the general setting, as with the window
    int specialWindow = 0;
    int priority = 0;          ///< other than 0 reserves a channel
    std::string isdnNrInGoing; ///< comma text of the numbers or addresses that the partner may call from
    int ownSSIDIdx = 0;        ///< index numbers of own IDs
    int ownSFIDIdx = 0;
    AnsiString ownSSID; ///< empty when the record names none
    AnsiString ownSFID;

    // ISDN
    std::string altX25Adress;
    char blockSizeX25 = '7';
    std::string usrDataL1InHex;
    std::string usrDataL2InHex;
    bool disableV42bis = false;

    // TLS
    TTLSVersion maxTLSOutbound = TTLSVersion::tvTLS12;
    bool noDomainValidation = false;
    bool excludeDHE = false;

    // Screens
    std::string userGroups; ///< comma text
    std::vector<std::string> notes;
    bool notesShowFirstLine = false;

    bool operator==(const TSpecialFuncs&) const = default;
};

} // namespace qx5
