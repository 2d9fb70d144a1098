#pragma once

#include "jobs/files/file_line.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/session/group_file_list.h"
#include "platform/claim_table.h"
#include "platform/files.h"

#include <string>

namespace qx5 {

/// The files of a session that the partner took, on their way to "sent", where their receipts find them. A file taken
/// is registered in the register of sent files, on disk, and moved at once, so that a program killed afterwards finds
/// it where its receipt looks; the folders of the moves are synced before the partner may speak again, and so before
/// any receipt for these files can come. A power cut before that sync may leave a file in the outgoing folder, to be
/// sent again and acknowledged again by a partner that still owes its receipt. One thread; the group is the session's.
class TakenFiles {
public:
    TakenFiles(const L3AbstractOFTPLine& line, TGroupFileList& group) : line_(line), group_(group) {}
    /// Syncs the folders of the moves left; a failure is not reported here but where the session settles its moves.
    ~TakenFiles();
    TakenFiles(const TakenFiles&) = delete;
    TakenFiles& operator=(const TakenFiles&) = delete;

    /// The partner's outgoing folder, whose "sent" takes the files.
    void SetOutDir(Path outDir) { outDir_ = std::move(outDir); }
    /// The partner took `line`, offered as `offer` at the agreed `level`; `special` for a file with a reserved name.
    /// Registers it, on disk, and moves it to "sent" while it is still claimed; the move lasts once `SettleMoves` has
    /// run.
    void Take(TFileLine& line, const oftp::FileOffer& offer, bool special, char level, FileClaim claim);
    /// Syncs the folders of the moves to "sent"; the moves to "backup" of the receipts taken since ride on the same
    /// sync point. Reports a failure.
    void SettleMoves();

private:
    const L3AbstractOFTPLine& line_;
    TGroupFileList& group_;
    Path outDir_;
    UnsyncedFolders moved_; ///< by the moves to "sent" since `SettleMoves`
};

} // namespace qx5
