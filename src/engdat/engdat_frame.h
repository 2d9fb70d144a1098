#pragma once

#include "platform/xml/xml.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// The document that an ENGDAT job is built from, made from ENGPART partner data rather than from the settings store:
//
//     partner key=K
//       extinfo: senderssid, receiverssid, receiversfid
//       engdat version=V: sde/contact1, rde/contact1, efc filesequencenumber=2, 3, ...
//       engenhanced: unhreceivertype, unhsendertype, font, usegzip, unhreplyto, unhforward, userfilepart

namespace qx5 {

namespace engpart {
struct Anschrift3;
}

/// The members of a file's description, in the order of the selection screen.
enum class EngFileInfo {
    FNone, ///< not an index
    FName1,
    FName2,
    FName3,
    DFCod,
    DFKlar,
    DFVer,
    DCCod,
    DCKlar,
    NameSystem,
    VersionSystem,
    Cmd,
    PurpCod,
    PurpKlar,
    Abt,
    Descr1,
    Descr2,
    Descr3,
    Descr4,
    Descr5,
    Kompr,
    DNCode,
    DTyCod,
    DNumber,
    DSize,
    DDescr1,
    DDescr2,
    DRevNum,
    DChaNum,
    DDate,
};

/// What the user said about one selected file.
class TEngFileDescription {
public:
    const std::string& Get(EngFileInfo member) const { return engFInfo.at(static_cast<std::size_t>(member)); }
    void Set(EngFileInfo member, std::string value) {
        engFInfo.at(static_cast<std::size_t>(member)) = std::move(value);
    }

private:
    std::array<std::string, static_cast<std::size_t>(EngFileInfo::DDate) + 1> engFInfo;
};

/// A selected file: its name in the work folder and its description.
struct TEngFrameFile {
    std::string physicalFileName;
    TEngFileDescription description;
};

/// What the document takes of a plant of the ENGPART data.
struct TEngFramePlant {
    std::string bez;           ///< coded party name
    std::string firma;         ///< company
    std::string werk;          ///< plant
    std::string str;           ///< street
    std::string ort;           ///< town
    std::string plzOrt;        ///< postcode and town
    std::string land;          ///< country code
    std::string verEngDat;     ///< ENGDAT version, "1" to "3", or empty
    int codeEngDatCodiert = 0; ///< syntax level: 0 UNOA, 1 UNOB, 2 UNOC
    int forwarding = 0;        ///< 1 and 3 name files by the address code, 2 and 3 forward by it
    std::string engDatName;    ///< the user file part when files are not named by the address code
    std::string partnerNr;     ///< the partner's number for this plant
};

/// The plant part of a location of the ENGPART data.
TEngFramePlant FramePlantOf(const engpart::Anschrift3& location);

/// The contact lines of one side: a target department and end receiver, or an ENGPART contact.
struct TEngFrameContact {
    std::string department1;
    std::string department2;
    std::string telephone2;
    std::string fax;
    std::string mail;
};

/// One side of the exchange as the document shows it.
struct TEngFrameSide {
    TEngFramePlant plant;
    TEngFrameContact contact;
    std::string internalId;  ///< `internalid` of the side's contact
    std::string addressCode; ///< of the chosen end receiver or contact; may become part of file names
};

struct TEngFrameParties {
    std::string keyCode;     ///< the partner's key code
    std::string ownOdetteId; ///< of the own station
    std::string partnerSSID;
    std::string partnerSFID;
    TEngFrameSide own;
    TEngFrameSide partner;
};

/// Builds the job document for files described on the ENGPART selection screen, and for the own ENGPART sheet.
/// Throws `EConvertError` when a version does not read as 1 to 3, or when an address code or ENGDAT name holds what
/// a file name cannot (their text becomes part of the package's names).
class MakeEngDATFrame {
public:
    /// Skips files whose names are those of ENGDAT packages. None when no file remains, so that no job is made.
    static std::optional<XmlDocument> DoFilesFrame(const TEngFrameParties& parties,
                                                   const std::vector<TEngFrameFile>& files);
    /// The own ENGPART sheet, "~Engpart", as the package's one file.
    static XmlDocument DoEngpartFrame(const TEngFrameParties& parties);

    /// The name of an ENGDAT package: 26 characters starting "ENG".
    static bool IsPackageName(std::string_view name);
};

} // namespace qx5
