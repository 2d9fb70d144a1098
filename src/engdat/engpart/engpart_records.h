#pragma once

#include "platform/ansi_string.h"

#include <array>
#include <cstdint>
#include <vector>

// The content of an ENGPART partner data sheet as this system keeps it. Field names are those of the stored
// profile files (docs/formats.md); lists are vectors, so their counts are their sizes.

namespace qx5::engpart {

inline constexpr int kMaxKeys = 26;
inline constexpr int kMaxFunctions = 10;
inline constexpr int kMaxReferences = 99;

/// Availability per weekday (0 = Monday) in three windows: start 1, end 1, start 2, end 2, start 3, end 3, in
/// minutes after midnight (0..1440). A window whose end is 0 or less is unused.
using VerfuegbarArray = std::array<std::array<std::int32_t, 6>, 7>;

/// Available all day, every day.
VerfuegbarArray AllDay();

/// Compression and encryption of one party.
struct Kompression {
    AnsiString Compression;
    AnsiString KeyMode;
    std::int32_t numKeys = 0; ///< 0..26
    std::array<AnsiString, kMaxKeys> Keys;
};

/// A location (plant or site) of a company.
struct Anschrift3 {
    AnsiString Version; ///< only the version tag of an old single-location file
    AnsiString Bez;
    AnsiString PartnerNr;
    AnsiString Firma;
    AnsiString Werk;
    AnsiString Str;
    AnsiString PLZOrt;
    AnsiString Ort;
    AnsiString PFach;
    AnsiString PLZPFach;
    AnsiString OrtPFach;
    AnsiString Land;
    AnsiString LandCode;
    // Counts and ISDN availability of an old single-location file; carried, not kept current.
    std::int32_t CountAnspr = 0;
    std::int32_t CountCADSys = 0;
    std::int32_t CountForm = 0;
    std::int32_t countZielAbt = 0;
    VerfuegbarArray VerfuegbarAlt{};

    AnsiString Funktion;
    AnsiString UntEngDat;
    AnsiString VerEngDat;
    /// 0 no forwarding, 1 address in the virtual file name, 2 in the ENGDAT header, 3 both.
    std::int32_t Forwarding = 0;
    AnsiString Receipt;
    AnsiString CodeEngDat;
    std::int32_t CodeEngDatCodiert = 0; ///< 0 "UNOA", 1 "UNOB", 2 "UNOC"
    AnsiString EngPartSupport;
    AnsiString EngPartVersion;
    AnsiString EngDatName;
    std::int32_t nummer = 0;
    Kompression KompPartner;
    std::int32_t CountFormat = 0; ///< carried, not used
    std::int32_t CountCAD = 0;    ///< carried, not used
    std::int32_t CountKommunication = 0;
};

struct Firma3 {
    AnsiString Bez;
    AnsiString Partnernr;
    AnsiString Name;
    std::int32_t nummer = 0;
    std::vector<Anschrift3> werke;
};

/// Head of a profile. Its list counts are the sizes of the lists.
struct Header3 {
    AnsiString Version;
    /// The sheet version used with this party: 2 or 3; 0 (never set) counts as 3.
    std::int32_t EngVersion = 0;
    VerfuegbarArray Verfuegbar{}; ///< OFTP over ISDN
};

/// OFTP connection data.
struct Kommunikation {
    bool VerfuegbarISDNDefined = false;
    AnsiString ISDNPhoneNumOdette;
    bool VerfuegbarTCPIPDefined = false;
    AnsiString TCPIPAddrOdette;
    std::int32_t TCPIPPortOdette = 0;
    VerfuegbarArray VerfuegbarTCPIP{};
};

/// A contact person.
struct Ansprech3 {
    std::int32_t Nummer = 0;
    AnsiString Anspr;
    std::int32_t numFunkt = 0; ///< 0..10
    std::array<AnsiString, kMaxFunctions> Funkt;
    AnsiString Abt;
    AnsiString TelNr;
    AnsiString FaxNr;
    AnsiString EMailAlt;
    AnsiString AdrCode;
    AnsiString TelNr2;
    AnsiString EMail;
    AnsiString sms;
    std::int32_t refCount = 0;                              ///< 0..99
    std::array<std::int32_t, kMaxReferences> refWerk{};     ///< company numbers
    std::array<std::int32_t, kMaxReferences> refStandort{}; ///< location numbers within those companies
};

struct CADSystem3 {
    std::int32_t Nummer = 0;
    AnsiString CADSys;
    AnsiString CADVersion;
    AnsiString BS;
    AnsiString BSVersion;
    std::int32_t refFormatCount = 0; ///< 0..99
    std::array<std::int32_t, kMaxReferences> refFormat{};
};

struct Datenformat3 {
    std::int32_t Nummer = 0;
    AnsiString ExchForm;
    AnsiString ExchVersion;
    AnsiString ExchFormCode;
    AnsiString DataBS;
    AnsiString DataBSVersion;
    AnsiString Conv;
    AnsiString MaxFileSize;
    AnsiString Font;
    AnsiString FontCode;
    AnsiString RecFormat;
    AnsiString Block;
    AnsiString Kompression;
};

/// An end receiver within a department.
struct EndEmpf3 {
    std::int32_t Nummer = 0;
    AnsiString Name;
    AnsiString Telefon;
    AnsiString Fax;
    AnsiString emailAlt;
    AnsiString adrCode;
    std::int32_t countFormat = 0; ///< 0..99
    std::array<std::uint8_t, kMaxReferences> refFormat{};
    std::int32_t routingFlags = 0; ///< carried, not set by this system
    AnsiString routingPath;        ///< carried, not set by this system
    AnsiString EMail;
    AnsiString sms;
    AnsiString telefon2;
    std::int32_t refWerk = 0;
    std::int32_t refFirma = 0;
    std::int32_t refCADCount = 0; ///< carried
    std::array<std::uint8_t, kMaxReferences> refCAD{};
    std::int32_t refMediumCount = 0; ///< 0..99
    std::array<std::uint8_t, kMaxReferences> refMedium{};
};

struct ZielAbteilung {
    std::int32_t Nummer = 0;
    AnsiString AbtBez;
    std::vector<EndEmpf3> names;
};

/// The own settings towards a partner for one own location.
struct OwnSettingsLoc {
    AnsiString partnerID;
    Kompression kompr;
};

/// The own settings towards a partner for one own company, with those of its locations by position.
struct OwnSettingsPlant {
    AnsiString partnerID;
    std::vector<OwnSettingsLoc> locs;
};

/// Whether ENGPART is active for a partner.
struct EngpartOptions {
    AnsiString Version;
    bool Active = false;
};

} // namespace qx5::engpart
