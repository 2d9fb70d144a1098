#pragma once

#include "common/oplog/gpid.h"
#include "platform/date_time.h"
#include "platform/path.h"

#include <map>
#include <string>
#include <vector>

namespace qx5 {

enum class TFileDirection { fdUnknown, fdIncoming, fdOutgoing };

/// A partner's special functions by name, such as "EnableVDA" = "true".
using SpecialFunctions = std::map<std::string, std::string, std::less<>>;

/// The file flag of a received file that still awaits post-processing.
inline constexpr int FILEFLAG_NEEDSPOSTPROC = 1;

/// A file on its way in or out, over any transport.
struct TFileInfo {
    TFileDirection direction = TFileDirection::fdUnknown;
    std::string name; ///< the local name, without folder
    Path folder;
    Path targetDir;    ///< where a received file lies once it is post-processed
    std::string vName; ///< the virtual or remote name; for AS2 the Message-ID
    std::string description;
    DateTime dateTime;
    std::int64_t size = 0;
    TGPID fileId = 0;
    std::string partnerKey; ///< of the partner that the file belongs to, who may sit behind the connected one
    std::string partnerDesc;
    std::string sfidDest;
    std::string sfidOrig;
    SpecialFunctions specialFunctions;
    int fileFlags = 0;

    Path GetFullFileName() const { return folder / name; }
};

/// The fields that only OFTP fills are empty for the other transports, so one record serves all.
using TOFTPFileInfo = TFileInfo;
using TFileInfoList = std::vector<TFileInfo>;

} // namespace qx5
