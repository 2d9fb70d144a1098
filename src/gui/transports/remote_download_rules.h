#pragma once

#include "common/transfer/remote_file_modes.h"

#include <string>
#include <vector>

namespace qx5 {

/// What the download group of an FTP or SFTP partner page holds, as typed and trimmed.
struct RemoteDownloadValues {
    bool download = false;
    std::string source;
    std::string mask;
    TReceivedFileMode afterDownload = TReceivedFileMode::rfmNothing;
    std::string moveTarget;
};

/// The box of the download group that a problem names.
enum class RemoteDownloadBox { mask, moveTarget };

struct RemoteDownloadProblem {
    std::string text; ///< translated
    RemoteDownloadBox box = RemoteDownloadBox::mask;
    bool warning = false; ///< the partner may be saved all the same
};

/// The FTP and SFTP pages word the same checks each in their own way.
enum class RemoteDownloadWording { ftp, sftp };

/// What keeps a download from working: no mask, or fetched files moved to the folder they come from; an empty move
/// target is only warned of. None while downloads are off.
std::vector<RemoteDownloadProblem> CheckRemoteDownload(const RemoteDownloadValues& values,
                                                       RemoteDownloadWording wording);

} // namespace qx5
