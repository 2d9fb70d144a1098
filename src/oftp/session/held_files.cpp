#include "oftp/session/held_files.h"

#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/oplog/gpid.h"
#include "filterengine/flags/ext_file_info.h"
#include "foundation/text.h"
#include "jobs/files/file_line.h"
#include "jobs/list/job_list.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5::held_files {

bool Names(TFileLine& line, const TSentFileFlags& receipt) {
    if (Trim(line.GetVirtualFileName()) != Trim(receipt.virtualName) || line.GetEERPDate() != receipt.fileDate ||
        line.GetEERPTime() != receipt.fileTime)
        return false;
    const std::int64_t counter = line.GetInt(TExtFileVar::efv_dtExtension);
    return receipt.fileTimeCounter == counter || receipt.fileTimeCounter == 1;
}

std::optional<Path> Find(const Path& outDir, const TSentFileFlags& receipt) {
    if (outDir.empty())
        return std::nullopt;
    for (const std::string& name : ExtFileInfo().GetFiles(outDir)) {
        TFileLine line(outDir / name);
        if (FileExists(line.FullFileName()) && line.LoadExtInfo(ExtInfo::Load) && Names(line, receipt))
            return line.FullFileName();
    }
    return std::nullopt;
}

TSentFileFlags Describe(TFileLine& line) {
    line.LoadExtInfo(ExtInfo::Load);
    // What the offer asked of the receipt is judged as for a file in "sent".
    return {.flags = line.GetBool(TExtFileFlag::eff_signedEERPrequest) ? kSentSignedEERP : 0,
            .fileID = line.GID(),
            .fileSize = line.FileSize(),
            .fileName = line.PhysicalFileName(),
            .fileHash = line.GetStr(TExtFileVar::efv_FileHash)};
}

std::optional<TSentFileFlags> BookDelivered(ConnectionId conn, const Path& outDir, TFileLine& line) {
    const TSentFileFlags booked = Describe(line);
    const Path file = line.FullFileName();
    const TGPID job = StringToGPIDDef(line.GetStr(TExtFileVar::efv_JID), 0);
    const Path backup = outDir / kOutgoingBackupFolder;
    auto& events = OdetteInterface();
    if (!line.MoveFileTo(backup, {.namesake = Namesake::Replace})) {
        events.InternalError(
            conn, report::FileMove{.file = file.string(), .folder = backup.string(), .error = line.LastError()},
            ErrorClass::Error, InternalErrors::FileMoveError);
        return std::nullopt;
    }
    events.InternalError(conn,
                         Format(Tr("\"%s\" had reached the partner in a transfer that ended before the partner "
                                   "confirmed it; the partner's receipt books it as delivered."),
                                file),
                         ErrorClass::Hint, InternalErrors::NoError, 0, booked.fileID);
    if (job != 0)
        JobList().FileDelivered(job, file);
    return booked;
}

} // namespace qx5::held_files
