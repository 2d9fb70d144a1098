#pragma once

#include "platform/durable_batch.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/path.h"

#include <functional>
#include <optional>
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

/// A data file whose data does not decompress; the message is the inflater's. Nothing was written for it.
class EDecompressionFailed : public Exception {
public:
    using Exception::Exception;
};

/// Writes the data file to `target`: decompressed (gzip or zlib) into a target that is created or replaced, the
/// source staying; or moved, also across file systems, never replacing a target. False when the source is no regular
/// file or the target is taken. Data that does not decompress is logged and throws `EDecompressionFailed`, leaving
/// no target. Other errors throw. With `batch`, a decompressed file gets its name only when the batch is committed,
/// and the folders of a move are synced then.
bool ExtractDataFile(const Path& source, const Path& target, bool decompress, DurableBatch* batch = nullptr);

/// What unpacking a tar archive asks of its caller.
struct TarUnpackEvents {
    /// Hears of a folder that cannot be made, and says whether to go on.
    std::function<bool(const std::string& message)> onError;
    /// Asked for a file whose name is taken: where it goes instead (replacing what is there), or none to stop the
    /// unpacking. Without it, such a file is written as name + "." + the first free number.
    std::function<std::optional<Path>(const Path& taken)> onTaken;
};

/// Unpacks a tar archive into a folder. Absolute names, "..", links, devices and pipes are refused (logged and
/// skipped). False when the unpacking stopped.
bool UnpackTarArchive(const Path& archive, const Path& folder, const TarUnpackEvents& events = {});

/// When the extracted file is a tar archive, it is renamed to a free name ending in ".tar" and unpacked into its
/// folder, and the archive goes once it is unpacked whole. False when it is no tar archive or the unpacking stopped.
bool UnpackIfTarArchive(const Path& extracted, const TarUnpackEvents& events = {});

} // namespace qx5
