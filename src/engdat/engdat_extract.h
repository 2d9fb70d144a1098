#pragma once

#include "platform/files.h"
#include "platform/path.h"

#include <functional>
#include <string>
#include <string_view>

// Taking the data files of a received ENGDAT package out to where they belong. Names in a package come from the
// partner: none of them may lead out of the target folder.

namespace qx5 {

/// The last element of an original file name, split at "/" and "\", made safe; empty when nothing is left.
std::string ReducedOriginalName(std::string_view originalName);

/// Whether a file description's data is gzip data. Its own compression value counts ("gzip" or "odzip001", any case);
/// one without a value follows the package's first description only if the data starts like gzip.
bool DescribedAsGzip(std::string_view compression, bool firstIsGzip, const Path& data);

/// Writes the data file to `target`: decompressed (gzip or zlib) into a target that is created or replaced, the
/// source staying; or moved, also across file systems, never replacing a target. False when the source is no regular
/// file or the target is taken; a failed decompression leaves no target. Other errors throw. With `unsynced` the
/// folders are left for the caller to sync, once for many files.
bool ExtractDataFile(const Path& source, const Path& target, bool decompress, UnsyncedFolders* unsynced = nullptr);

/// Unpacks a tar archive into a folder. Absolute names, "..", links, devices and pipes are refused (logged and
/// skipped); a file whose name is taken is written as name + "." + the first free number. `onError` hears of a folder
/// that cannot be made, and says whether to go on. False when the unpacking stopped.
bool UnpackTarArchive(const Path& archive, const Path& folder,
                      const std::function<bool(const std::string& message)>& onError = {});

/// When the extracted file is a tar archive, it is renamed to a free name ending in ".tar" and unpacked into its
/// folder, and the archive goes once it is unpacked whole. False when it is no tar archive or the unpacking stopped.
bool UnpackIfTarArchive(const Path& extracted, const std::function<bool(const std::string& message)>& onError = {});

} // namespace qx5
