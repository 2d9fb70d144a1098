/*
 * Matches a partner's receipt with a file still lying in an outgoing folder, and books that file
 * as delivered. Find loads the stored offer data of each candidate and lets Names compare it with
 * the receipt; BookDelivered then takes down what the receipt has to report, moves the file to
 * "backup" and tells the job list. The move decides: when it fails, nothing is booked.
 */
#include "oftp/session/held_files.h"

#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/oplog/gpid.h"
#include "filterengine/flags/ext_file_info.h"
#include "foundation/text.h"
#include "jobs/files/file_line.h"
#include "jobs/list/job_list.h"
#include "oftp/session/group_file_list.h"
#include "oftp/session/special_files.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5::held_files {
namespace {

/// Whether the partner whose outgoing folder `outDir` is asks for signed receipts.
bool AsksSignedReceipts(const Path& outDir) {
    // A reader of its own, so that the walk does not move the position of a session's reader. The
    // first partner with this outgoing folder answers for it; when none has it, the answer is no.
    TOFTPPartnerRead partner;
    for (bool more = partner.GetFirstSet(); more; more = partner.GetNextSet()) {
        if (PartnerFolder(partner.GetDirOutgoing()) == outDir)
            return partner.GetOutSignEERP();
    }
    return false;
}

} // namespace

bool Names(TFileLine& line, const TSentFileFlags& receipt) {
    if (Trim(line.GetVirtualFileName()) != Trim(receipt.virtualName) || line.GetEERPDate() != receipt.fileDate ||
        line.GetEERPTime() != receipt.fileTime)
        return false;
    const std::int64_t counter = line.GetInt(TExtFileVar::efv_dtExtension);
    // A receipt with 1 matches whatever the file's counter is. For a file with counter 7, receipts
    // with 7 and 1 match and one with 3 does not.
    return receipt.fileTimeCounter == counter || receipt.fileTimeCounter == 1;
}

std::optional<Path> Find(const Path& outDir, const TSentFileFlags& receipt) {
    if (outDir.empty())
        return std::nullopt;
    for (const std::string& name : ExtFileInfo().GetFiles(outDir)) {
        TFileLine line(outDir / name);
        // The order counts: Names reads the date, time and counter that LoadExtInfo brings in, and
        // entries whose file is gone are passed over first.
        if (FileExists(line.FullFileName()) && line.LoadExtInfo(ExtInfo::Load) && Names(line, receipt))
            return line.FullFileName();
    }
    return std::nullopt;
}

TSentFileFlags Describe(TFileLine& line) {
    // Loaded here too, so that a caller may pass a line whose flags were not read yet.
    line.LoadExtInfo(ExtInfo::Load);
    // What the offer asked of the receipt is judged as for a file in "sent".
    return {.flags = line.GetBool(TExtFileFlag::eff_signedEERPrequest) ? kSentSignedEERP : 0,
            .fileID = line.GID(),
            .fileSize = line.FileSize(),
            .fileName = line.PhysicalFileName(),
            .fileHash = line.GetStr(TExtFileVar::efv_FileHash)};
}

std::optional<TSentFileFlags> BookDelivered(ConnectionId conn, const Path& outDir, TFileLine& line) {
    // Taken before the move, as are the path and the job below: the line follows the file, and
    // would afterwards name the one in "backup".
    TSentFileFlags booked = Describe(line);
    // What the offer asked of the receipt may not have reached the disk before a kill; then the receipt is judged as
    // the partner's settings ask, rather than not at all.
    if (!IsReservedFileName(line.GetVirtualFileName()) && AsksSignedReceipts(outDir))
        booked.flags |= kSentSignedEERP;
    const Path file = line.FullFileName();
    const TGPID job = StringToGPIDDef(line.GetStr(TExtFileVar::efv_JID), 0);
    const Path backup = outDir / kOutgoingBackupFolder;
    auto& events = OdetteInterface();
    // A file of the same name already in "backup" is replaced, so it cannot block the booking.
    if (!line.MoveFileTo(backup, {.namesake = Namesake::Replace})) {
        events.InternalError(
            conn, report::FileMove{.file = file.string(), .folder = backup.string(), .error = line.LastError()},
            ErrorClass::Error, InternalErrors::FileMoveError);
        // The file stays where it is and its job is not told of a delivery.
        return std::nullopt;
    }
    events.InternalError(conn,
                         Format(Tr("\"%s\" had reached the partner in a transfer that ended before the partner "
                                   "confirmed it; the partner's receipt books it as delivered."),
                                file),
                         ErrorClass::Hint, InternalErrors::NoError, 0, booked.fileID);
    // 0 is the default for a missing or unreadable job ID, and stands for a file without a job.
    // The job gets the path from before the move.
    if (job != 0)
        JobList().FileDelivered(job, file);
    return booked;
}

} // namespace qx5::held_files
