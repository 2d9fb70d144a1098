#pragma once

#include "common/transfer/oftp2_values.h"
#include "oftp/protocol/command_codec.h"
#include "oftp/protocol/reason_codes.h"

#include <cstdint>
#include <span>
#include <string>

// The OFTP commands as they go over the wire, for the protocol levels "1" (OFTP 1.2), "2" (1.3), "4" (1.4) and
// "5" (2.0): RFC 2204, section 5, and RFC 5024, section 5. Every reader checks the command against the bytes
// received and throws `EOftpCommandError` for a command that does not fit.

namespace qx5::oftp {

inline constexpr char kSSRM = 'I', kSSID = 'X', kSFID = 'H', kSFPA = '2', kSFNA = '3', kDATA = 'D', kCDT = 'C',
                      kEFID = 'T', kEFPA = '4', kEFNA = '5', kCD = 'R', kEERP = 'E', kNERP = 'N', kRTR = 'P',
                      kESID = 'F', kSECD = 'J', kAUCH = 'A', kAURP = 'S';

/// The protocol levels that SSIDLEV names.
inline constexpr char kLevel12 = '1', kLevel13 = '2', kLevel14 = '4', kLevel20 = '5';
bool IsKnownLevel(char level);

/// What a side may do in a session, as SSIDSR names it (RFC 5024, 5.3.2).
inline constexpr char kSenderOnly = 'S', kReceiverOnly = 'R', kSenderAndReceiver = 'B';

using Room = std::span<std::uint8_t>;
using Command = std::span<const std::uint8_t>;

inline constexpr std::size_t kSSRMLength = 19;
inline constexpr std::size_t kSSIDLength = 61;

/// The Start Session command.
struct StartSession {
    char level = kLevel12;
    AnsiString id;
    AnsiString password;
    std::int64_t bufferSize = 0;
    char sendReceive = kSenderAndReceiver;
    bool compression = false;
    bool restart = false;
    char special = 'N';
    std::int64_t credit = 0;
    char authentication = ' '; ///< "Y" or "N" at level "5", a space below
};

/// The security services of an offered file: SFIDSEC (RFC 5024, 5.3.3). A partner may send any two digits; each
/// service is a bit of its own, and a value without a name here has the services of its bits.
enum class SecurityLevel : int {
    None = 0,
    Encrypted = 1,
    Signed = 2,
    EncryptedAndSigned = 3,
};

/// Whether the data of an offered file is compressed: SFIDCOMP (RFC 5024, 5.3.3).
enum class FileCompression : int {
    None = 0,
    Compressed = 1,
};

/// Whether an offered file travels enveloped, that is as CMS: SFIDENV (RFC 5024, 5.3.3).
enum class FileEnvelope : int {
    None = 0,
    Cms = 1,
};

/// The number that goes on the wire.
constexpr int Code(SecurityLevel level) {
    return static_cast<int>(level);
}
constexpr int Code(FileCompression compression) {
    return static_cast<int>(compression);
}
constexpr int Code(FileEnvelope envelope) {
    return static_cast<int>(envelope);
}

constexpr bool IsEncrypted(SecurityLevel level) {
    return (Code(level) & Code(SecurityLevel::Encrypted)) != 0;
}
constexpr bool IsSigned(SecurityLevel level) {
    return (Code(level) & Code(SecurityLevel::Signed)) != 0;
}

/// What SFID offers of a file.
struct FileOffer {
    AnsiString fileName;
    AnsiString date; ///< yyyymmdd
    AnsiString time; ///< hhmmss
    int timeCount = 1;
    AnsiString dest;
    AnsiString orig;
    char format = 'U';
    std::int64_t maxRecSize = 0;
    std::int64_t fileSize1K = 0;
    std::int64_t origSize = 0;
    std::int64_t restartPos = 0;
    // OFTP 2
    SecurityLevel secLevel = SecurityLevel::None;
    TOFTP2CipherSuite cipherSuite = TOFTP2CipherSuite::ocsUnknown; ///< none without security services
    FileCompression compression = FileCompression::None;
    FileEnvelope envelope = FileEnvelope::None;
    bool signedEERP = false;
    std::string description; ///< UTF-8
};

struct FileRefusal {
    AnswerReason reasonCode{}; ///< 0, which has no name, for a file accepted
    bool retry = false;
    std::string description;
};

struct FileEnd {
    std::int64_t recordCount = 0;
    std::int64_t unitCount = 0;
};

/// An EERP or, with `negative`, a NERP.
struct Receipt {
    bool negative = false;
    AnsiString fileName;
    AnsiString date; ///< yyyymmdd
    AnsiString time; ///< hhmmss
    int timeCount = 1;
    AnsiString dest;
    AnsiString orig;
    AnsiString creator;      ///< NERP only
    NerpReason reasonCode{}; ///< NERP only
    std::string description;
    std::string fileHash;
    std::string signature;
};

struct EndSession {
    EsidReason reasonCode = EsidReason::Normal;
    std::string text;
};

std::size_t WriteSSRM(Room room);
bool IsSSRM(Command command);
std::size_t WriteSSID(Room room, const StartSession& ssid);
StartSession ReadSSID(Command command);

std::size_t WriteSFID(Room room, char level, const FileOffer& offer);
FileOffer ReadSFID(Command command, char level);
std::size_t WriteSFPA(Room room, char level, std::int64_t restartCount);
std::int64_t ReadSFPA(Command command, char level);
std::size_t WriteSFNA(Room room, char level, const FileRefusal& refusal);
FileRefusal ReadSFNA(Command command, char level);
std::size_t WriteEFID(Room room, char level, const FileEnd& end);
FileEnd ReadEFID(Command command, char level);
std::size_t WriteEFPA(Room room, bool changeDirection);
bool ReadEFPA(Command command);
std::size_t WriteEFNA(Room room, char level, const FileRefusal& refusal);
FileRefusal ReadEFNA(Command command, char level);
/// The receipt's `negative` picks EERP or NERP; a NERP needs level "4" at least.
std::size_t WriteReceipt(Room room, char level, const Receipt& receipt);
Receipt ReadReceipt(Command command, char level);
/// Level "1" has no carriage return, level "5" a reason text.
std::size_t WriteESID(Room room, char level, const EndSession& end);
/// Never throws: a reason that is no number of 0 to 99 is 99, a text that the command does not hold is empty.
EndSession ReadESID(Command command, char level);
/// CD, RTR, SECD: the identifier alone; CDT with its two spaces.
std::size_t WriteSimple(Room room, char identifier);

/// A date as SFID or EERP carries it at the level: six digits below level "4".
AnsiString WireDate(AnsiView date, char level);
/// A received date with its century.
AnsiString FullDate(AnsiView date);

} // namespace qx5::oftp
