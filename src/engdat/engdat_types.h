#pragma once

#include <array>
#include <string>
#include <string_view>

// The vocabulary of a partner's ENGDAT settings: versions, the parts of a setting, and the element of each field.

namespace qx5 {

/// Versions 1 and 2 are the UN/EDIFACT messages, version 3 the XML one.
enum class TEngDatVersion {
    EngDatNotActive = 0, ///< the partner takes part in no ENGDAT exchange
    V1Type = 1,
    V2Type = 2,
    V3Type = 3,
    VUnknown = 4,
};

enum class TSegmentType {
    SDEType,      ///< the sender's contact
    RDEType,      ///< the receiver's contact
    EnhancedType, ///< header and naming options
    EngFileType,  ///< a file description
};

/// Whom the UNH header names as sender.
enum class TUNHSenderType { sndUser, sndSSID };
/// Whom the UNH header names as receiver.
enum class TUNHReceiverType { rcvUser, rcvSSID, rcvSFID };

/// The version that the ENGDAT character of a partner's flags stands for.
TEngDatVersion getEngDatVersionType(char flag);
/// "1", "2" or "3"; "unknown" for every other version.
std::string_view VersionStr(TEngDatVersion version);
/// The digit of a version, as it stands in a document's `version` attribute.
char VersionDigit(TEngDatVersion version);

/// The fields of a contact, of the enhanced settings and of a file description, each as the element below its part.
inline constexpr std::array<std::string_view, 19> CEngDatV1V2V3XPaths{"/partyname",       "/partynamecoded",
                                                                      "/addressline1",    "/addressline2",
                                                                      "/addressline3",    "/addressline4",
                                                                      "/internalid",      "/countrycode",
                                                                      "/department1",     "/department2",
                                                                      "/telephone1",      "/telephone2",
                                                                      "/telex",           "/fax",
                                                                      "/teletex",         "/mail",
                                                                      "/personalrouting", "/contactsurename",
                                                                      "/contactgivenname"};

inline constexpr std::array<std::string_view, 14> CEngEnhancedXPaths{
    "/font",      "/unhreceiver",  "/unhforward",      "/galiaprefix",   "/unhreplyto",
    "/unhsender", "/userfilepart", "/unhreceivertype", "/unhsendertype", "/usegalia",
    "/usegzip",   "/galiacounter", "/charset",         "/language"};

inline constexpr std::array<std::string_view, 29> CEngFileXPaths{"/originalfilename",
                                                                 "/fileformatcoded",
                                                                 "/fileformat",
                                                                 "/fileformatversion",
                                                                 "/datacodecoded",
                                                                 "/datacode",
                                                                 "/generatingsystemversion",
                                                                 "/generatingsystem",
                                                                 "/generatingcommand",
                                                                 "/filestatuscoded",
                                                                 "/filestatus",
                                                                 "/itemengineeringdepartment",
                                                                 "/datatype",
                                                                 "/compression",
                                                                 "/ftx/text",
                                                                 "/exchangedfileprojectcode",
                                                                 "/compressedfilesize",
                                                                 "/uncompressedfilesize",
                                                                 "/dsd/drawingcompanycoded",
                                                                 "/dsd/drawingtypecoded",
                                                                 "/dsd/drawingnumber",
                                                                 "/dsd/drawingsizecoded",
                                                                 "/dsd/drawingdescription",
                                                                 "/dsd/drawingrevisionnumber",
                                                                 "/dsd/engineeringchangenumber",
                                                                 "/dsd/datecoded",
                                                                 "/lof/filename",
                                                                 "/lof/linkpurposecoded",
                                                                 "/lof/linkpurpose"};

inline constexpr int kContactFieldCount = static_cast<int>(CEngDatV1V2V3XPaths.size());
inline constexpr int kEnhancedFieldCount = static_cast<int>(CEngEnhancedXPaths.size());
inline constexpr int kFileFieldCount = static_cast<int>(CEngFileXPaths.size());

/// Indexes of the enhanced fields that have a meaning of their own.
enum class EnhancedField {
    Font = 0,
    UnhReceiver = 1,
    UnhForward = 2,
    GaliaPrefix = 3,
    UnhReplyTo = 4,
    UnhSender = 5,
    UserFilePart = 6,
    UnhReceiverType = 7,
    UnhSenderType = 8,
    UseGalia = 9,
    UseGZip = 10,
    GaliaCounter = 11,
    Charset = 12,
    Language = 13,
};

/// Whether a file description's compression method names gzip ("gzip" or "odzip001", any case, blanks around).
bool IsGzipMethod(std::string_view method);

/// The pieces that paths into a settings document are made of.
/// "/partner[@key='K']", with the key quoted whatever it holds.
std::string cPartner(std::string_view key);
/// "/engdat[@version='V']".
std::string cEngDat(TEngDatVersion version);
/// The path of a file description: the first `efc` for sequence numbers below 2, else the one carrying the number.
std::string cEFC(int sequenceNumber);

} // namespace qx5
