#pragma once

#include "jobs/files/file_line.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/session/group_file_list.h"
#include "platform/claim_table.h"
#include "platform/files.h"

#include <optional>
#include <string>

namespace qx5 {

/// The files of a session that the partner took, on their way to "sent", where their receipts find them. The file
/// taken last is registered in the register of sent files and moved once the next file's end or first window has
/// left, so that its sync meets the partner at work; the folders of the moves are synced before the partner may
/// speak again, and so before any receipt for these files can come. Until a file is moved it stays claimed in the
/// outgoing folder, and a crash leaves it there, to be sent again and acknowledged again by a partner that still owes
/// its receipt. One thread; the group is the session's.
class TakenFiles {
public:
    TakenFiles(const L3AbstractOFTPLine& line, TGroupFileList& group) : line_(line), group_(group) {}
    /// Settles what is left; a failure is not reported here but where the session settles its moves.
    ~TakenFiles();
    TakenFiles(const TakenFiles&) = delete;
    TakenFiles& operator=(const TakenFiles&) = delete;

    /// The partner's outgoing folder, whose "sent" takes the files.
    void SetOutDir(Path outDir) { outDir_ = std::move(outDir); }
    /// The partner took `line`, offered as `offer` at the agreed `level`; `special` for a file with a reserved name.
    /// Settles the one taken before, and keeps the file's claim until it is moved.
    void Take(TFileLine& line, const oftp::FileOffer& offer, bool special, char level, FileClaim claim);
    /// Registers the file taken last, on disk, and moves it to "sent"; the move lasts once `SettleMoves` has run.
    void SettleAccepted();
    /// Settles the file taken last and syncs the folders of the moves to "sent"; the moves to "backup" of the
    /// receipts taken since ride on the same sync point. Reports a failure.
    void SettleMoves();

private:
    /// The file that the partner took last, until it is registered and moved.
    struct Accepted {
        TFileLine* line;
        TSentFileFlags sent;
        std::string dest;
        std::string orig;
        FileClaim claim;
    };

    const L3AbstractOFTPLine& line_;
    TGroupFileList& group_;
    Path outDir_;
    std::optional<Accepted> accepted_;
    UnsyncedFolders moved_; ///< by the moves to "sent" since `SettleMoves`
};

} // namespace qx5
