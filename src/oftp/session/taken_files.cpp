#include "oftp/session/taken_files.h"

#include "common/errors/fault_report.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "filterengine/flags/ext_dir_info.h"
#include "jobs/files/sent_folder.h"
#include "platform/ansi_string.h"
#include "platform/error.h"
#include "platform/format.h"
#include "platform/system/kill_point.h"

#include <utility>

namespace qx5 {

TakenFiles::~TakenFiles() {
    SettleOrReport();
    lane_.WaitAll();
    try {
        // The lines follow their files here too: an entry left behind in the outgoing folder, which expects a
        // receipt, would hold for good and pass to the next file of that name.
        CatchUp();
    } catch (const std::exception&) {
        // Its report is lost with the session.
    }
    try {
        moved_.Sync();
    } catch (const std::exception&) {
        // Reported where the session settles its moves; a session that ends without it leaves them to the system.
    }
}

void TakenFiles::Took(TFileLine& line, const oftp::FileOffer& offer, bool special, char level, FileClaim claim) {
    Settle();
    taking_.emplace(Taking{&line, offer, special, level, std::move(claim)});
}

void TakenFiles::Settle() {
    if (!taking_)
        return;
    Taking taking = std::move(*taking_);
    taking_.reset();
    Take(std::move(taking));
}

void TakenFiles::SettleOrReport() noexcept {
    // Left in the outgoing folder, a file that the partner took would go again.
    try {
        Settle();
    } catch (const std::exception& error) {
        ReportFault(error, Tr("The file that the partner took last may be sent again."));
    }
}

void TakenFiles::Take(Taking taking) {
    TFileLine& line = *taking.line;
    const oftp::FileOffer& offer = taking.offer;
    const bool special = taking.special;
    const char level = taking.level;
    const SingleFileCheck check;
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

    const bool ownFile = line.HasOwnFile();
    // Until its move is over, a receipt from another session waits for the file.
    TGroupFileList::Registered registered =
        group_.AddFile(sent, ownFile ? std::optional(line.FullFileName()) : std::nullopt);
    // A receipt that a crossing call brought first has booked the file: it goes to "backup" at once.
    const Path toDir = outDir_ / std::string(registered.delivered ? kOutgoingBackupFolder : kSentFolder);
    auto move = std::make_shared<Move>(Move{.sent = std::move(registered.sent),
                                            .from = line.FullFileName(),
                                            .to = toDir / line.PhysicalFileName(),
                                            .ownFile = ownFile,
                                            .claim = std::move(taking.claim)});
    if (move->ownFile) {
        moved_.Add(toDir);
        moved_.Add(line.FilePath());
    }
    const TaskLane::Ticket ticket = lane_.Queue([move] { Run(*move); });
    moving_.push_back({&line, std::move(move), ticket});
}

void TakenFiles::Run(Move& move) {
    // A receipt that another session brings waits until the move is over, whatever becomes of it.
    struct Arrival {
        const Move& move;
        ~Arrival() {
            if (move.sent && move.ownFile)
                move.sent->Arrived(move.to.filename().string());
        }
    } arrival{move};
    // The entry is on disk before the file's move to "sent" can be.
    if (move.sent)
        move.sent->SyncEntries();
    KillPoint("between-sent-entry-and-move");
    if (move.ownFile) {
        try {
            ForceDirectories(move.to.parent_path());
            MoveFileReplacing(move.from, move.to, FolderSync::ByCaller);
        } catch (const EOSError& error) {
            move.failure = SysErrorMessage(error.Code());
        } catch (const std::exception& error) {
            move.failure = error.what();
        }
    }
    move.claim.reset(); // no other session takes the file before it has left the outgoing folder
}

void TakenFiles::Follow(const Moving& moving) {
    const Move& move = *moving.move;
    if (move.failure) {
        OdetteInterface().InternalError(line_.ConnId(),
                                        report::FileMove{.file = moving.line->PhysicalFileName(),
                                                         .folder = move.to.parent_path().native(),
                                                         .error = *move.failure},
                                        ErrorClass::Error, InternalErrors::FileMoveError);
    } else if (move.ownFile) {
        moving.line->MovedTo(move.to);
    }
}

void TakenFiles::CatchUp() {
    while (!moving_.empty() && lane_.Done(moving_.front().ticket)) {
        Follow(moving_.front());
        moving_.pop_front();
    }
}

void TakenFiles::SettleMoves() {
    Settle();
    lane_.WaitAll();
    CatchUp();
    try {
        moved_.Sync();
    } catch (const std::exception& error) {
        OdetteInterface().InternalError(line_.ConnId(), FaultText(error), ErrorClass::Error,
                                        InternalErrors::FileAccessError);
    }
    group_.SettleMoves();
}

} // namespace qx5
