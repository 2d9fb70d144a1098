#include "oftp/session/taken_files.h"

#include "common/errors/fault_report.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "jobs/files/sent_folder.h"
#include "platform/ansi_string.h"

#include <utility>

namespace qx5 {

TakenFiles::~TakenFiles() {
    try {
        moved_.Sync();
    } catch (const std::exception&) {
        // Reported where the session settles its moves; a session that ends without it leaves them to the system.
    }
}

void TakenFiles::Take(TFileLine& line, const oftp::FileOffer& offer, bool special, char level, FileClaim claim) {
    TSentFileFlags sent;
    sent.flags = (offer.signedEERP ? kSentSignedEERP : 0) | (special ? kSentSpecialFile : 0);
    sent.fileID = line.GID();
    sent.fileSize = line.FileSize();
    sent.fileName = line.PhysicalFileName();
    sent.fileHash = line.GetStr(TExtFileVar::efv_FileHash);
    sent.virtualName = ToUtf8(offer.fileName);
    sent.fileDate = ToUtf8(offer.date);
    sent.fileTime = ToUtf8(offer.time);
    // Below OFTP 1.4 no counter goes over the wire, and the receipt comes back with 1.
    sent.fileTimeCounter = level >= oftp::kLevel14 ? offer.timeCount : 1;
    line.SetVirtualFileName(sent.virtualName);
    line.SetSFID(ToUtf8(offer.dest));
    line.SetOwnSFID(ToUtf8(offer.orig));
    line.SetTransferState(TFileTransferState::ftsSendSuccess);
    // The entry is on disk before the file's move to "sent" can be.
    group_.AddFile(sent);
    const Path sentDir = outDir_ / std::string(kSentFolder);
    const Path from = line.FilePath();
    if (line.MoveFileTo(sentDir, {false, true, Namesake::Replace, FolderSync::ByCaller})) {
        moved_.Add(sentDir);
        moved_.Add(from);
    } else {
        OdetteInterface().InternalError(line_.ConnId(),
                                        ReportParts{line.PhysicalFileName(), sentDir.native(), line.LastError()},
                                        ErrorClass::Error, InternalErrors::FileMoveError);
    }
    claim.reset(); // no other session takes the file before it has left the outgoing folder
}

void TakenFiles::SettleMoves() {
    try {
        moved_.Sync();
    } catch (const std::exception& error) {
        OdetteInterface().InternalError(line_.ConnId(), FaultText(error), ErrorClass::Error,
                                        InternalErrors::FileAccessError);
    }
    group_.SettleMoves();
}

} // namespace qx5
