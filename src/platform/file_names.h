#pragma once

#include "platform/path.h"

#include <optional>
#include <string>
#include <string_view>

namespace qx5 {

/// The file of per-file flags in a partner folder, the register of a "sent" folder, and the two files of a parked
/// reception.
inline constexpr std::string_view kFlagFileName = "ExtFileFlags.ini";
inline constexpr std::string_view kSentRegisterName = "FileFlags.ini";
/// Beside the register: the receipts that came for no file sent, until the file is offered again.
inline constexpr std::string_view kKeptReceiptsName = ".KeptReceipts.ini";
/// Beside the register: the receipts that booked a file lately, so that one the partner sends again is known.
inline constexpr std::string_view kBookedReceiptsName = ".BookedReceipts.ini";
inline constexpr std::string_view kRestartDataName = "~Restart.data";
inline constexpr std::string_view kRestartInfoName = "~Restart.info";

/// The fixed subfolders of an incoming folder ...
inline constexpr std::string_view kIncomingBackupFolder = "Backup";
/// ... and of an outgoing one.
inline constexpr std::string_view kSentFolder = "sent";
inline constexpr std::string_view kOutgoingBackupFolder = "backup";
inline constexpr std::string_view kOriginalFolder = "Original";
inline constexpr std::string_view kPrepareFolder = "Prepare";
inline constexpr std::string_view kErrorFolder = "Error";

/// Whether scanners leave the name out: dot files (our temporary files among them), flag files, the register of a
/// "sent" folder and restart files.
bool IsInternalFileName(std::string_view name);

/// A bare name that is safe to create, from a name that came from outside: folders are dropped, control characters and
/// <>:"|?* become "_", and the result is valid UTF-8 of at most 240 bytes, never empty and never an internal name.
std::string SafeFileName(std::string_view outsideName);

/// Whether a name from outside may be used as it stands, because `SafeFileName` leaves it unchanged: a bare name,
/// never empty, "." or "..", without control characters and not an internal name. For peers whose names are refused
/// rather than cleaned.
bool IsSafeFileName(std::string_view outsideName);

/// Whether a name from outside names an entry of a folder and nothing beyond it: not empty, "." or "..", and without
/// "/", "\" or ":". For the names of files that are there already; a name to create a file under needs
/// `IsSafeFileName`.
bool IsBareName(std::string_view name);

/// The trimmed text without <>:"/\|?* and control characters; empty for "." and "..". For names that we derive;
/// names from outside need `SafeFileName`.
std::string MakeValidFileName(std::string_view text);

/// The existing file or folder that `path` means when case does not count, in any of its parts. An exact match wins.
std::optional<Path> FindCaseBlind(const Path& path);
/// The same, but the parts that do not exist stay as they are: where to read or create a configuration file.
Path ResolveCaseBlind(const Path& path);

} // namespace qx5
