#pragma once

#include "common/oplog/gpid.h"
#include "platform/path.h"

#include <cstdint>
#include <string>

namespace qx5 {

enum class TEERPType { EERP, NERP };

/// A receipt that is owed for a received file.
struct TEERPInfo {
    TEERPType eerpType = TEERPType::EERP;
    bool signEERP = false;
    Path inDir;
    std::string date;
    std::string time;
    std::string virtFileName;
    std::string physFileName;
    std::string sfid;    ///< of the file's originator, to whom the receipt goes
    std::string ownSFID; ///< to which the file was sent
    std::string errText;
    std::string fileHash; ///< hexadecimal
    std::int64_t fileSize = 0;
    int timeExt = 0;
    int errNum = 0;
    TGPID gpid = 0;
    std::string keyCode; ///< filled when it is read

    bool operator==(const TEERPInfo&) const = default;
};

} // namespace qx5
