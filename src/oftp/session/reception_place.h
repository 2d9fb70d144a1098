#pragma once

#include "common/oplog/gpid.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/session/group_file_list.h"
#include "partners/oftp_partner_read.h"
#include "platform/files.h"

#include <string>

namespace qx5 {

/// How the records of a file that the partner sends reach the disk.
enum class VariableRecords {
    NotVariable, ///< the file has another format than variable-length records
    OneByOne,    ///< each record is written with a line end
    Packed,      ///< the file came compressed or protected, and its post-processing unpacks the records
};

/// Where and how a file that the partner sends is stored.
struct ReceptionPlace {
    Path folder;           ///< the member's incoming folder, or its "Backup" when the file awaits post-processing
    std::string name;      ///< the file's name there
    std::string memberKey; ///< the member of the partner's group that receives it
    TGPID gpid = 0;
    bool needsPostProc = false;
    bool switchLF = false; ///< fixed records get line ends in the post-processing
    VariableRecords records = VariableRecords::NotVariable;

    Path File() const { return folder / name; }
};

/// Where `member`, whose key is `memberKey` and whose incoming folder is `memberIn`, stores the file `offer`, under
/// the name that the partner gave it: in "Backup" there while the file awaits its post-processing, as it must when it
/// comes protected, compressed, in EBCDIC or as fixed records that get line ends.
ReceptionPlace PlaceOfOffer(const oftp::FileOffer& offer, const TOFTPPartnerRead& member, const Path& memberIn,
                            std::string memberKey);
/// Whether `name` is taken in the folder that receives, or in the member's, where the file will be published.
bool ReceptionNameTaken(const TGroupFileList& group, const Path& folder, const std::string& name);
/// `name`, or the first of the names that follow it (`TFileCoder::GetNextFileName`) that is not taken so.
std::string FreeReceptionName(const TGroupFileList& group, const Path& folder, std::string name);

} // namespace qx5
