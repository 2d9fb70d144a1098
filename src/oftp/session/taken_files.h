#pragma once

#include "foundation/task_lane.h"
#include "jobs/files/file_line.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/session/group_file_list.h"
#include "platform/claim_table.h"
#include "platform/files.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace qx5 {

/// The files of a session that the partner took, on their way to "sent", where their receipts find them. A file taken
/// is registered in the register of sent files at once (the session hands it over once the next offer is out); the
/// entry's sync and then the file's move run on a lane of their own while the partner answers that offer, the file
/// claimed until it has moved. So a program killed at any
/// moment finds the entry with the file still in the outgoing folder, as one killed inside the entry's sync always
/// could, or the file where its receipt looks; and the entry is on disk before the move can be. To other sessions the
/// entry and the move are one step: a receipt that a crossing call brings meanwhile waits for the move, and one that it
/// brings before the entry is kept for the file, whose registration it then books. The folders of
/// the moves are synced before the partner may speak again, and so before any receipt for these files can come. A power
/// cut before that sync may leave a file in the outgoing folder, to be sent again and acknowledged again by a partner
/// that still owes its receipt. One thread, besides the lane's; the group is the session's.
class TakenFiles {
public:
    TakenFiles(const L3AbstractOFTPLine& line, TGroupFileList& group) : line_(line), group_(group) {}
    /// Settles the file taken last, lets the moves under way end, has their lines follow them and syncs the folders of
    /// the moves left; a failure to sync is not reported here but where the session settles its moves.
    ~TakenFiles();
    TakenFiles(const TakenFiles&) = delete;
    TakenFiles& operator=(const TakenFiles&) = delete;

    /// The partner's outgoing folder, whose "sent" takes the files.
    void SetOutDir(Path outDir) { outDir_ = std::move(outDir); }
    /// The partner took `line`, offered as `offer` at the agreed `level`; `special` for a file with a reserved name.
    /// It waits for `Settle`, which the session calls once the next offer is out, so that the partner's answer travels
    /// meanwhile; one that waits from before is settled first.
    void Took(TFileLine& line, const oftp::FileOffer& offer, bool special, char level, FileClaim claim);
    /// Registers the file taken last and moves it to "sent" once the entry is on disk, while it is still claimed; the
    /// line follows its file with `CatchUp` or `SettleMoves`, and the move lasts once `SettleMoves` has run. Nothing
    /// when none waits.
    void Settle();
    /// `Settle` on the way out of a session, which goes on whatever happens here: a failure is reported.
    void SettleOrReport() noexcept;
    /// The lines whose files have moved follow them; a move that failed is reported. Waits for none.
    void CatchUp();
    /// Settles the file taken last, waits for the moves, and syncs their folders; the moves to "backup" of the receipts
    /// taken since ride on the same sync point. Reports a failure.
    void SettleMoves();

private:
    /// What the lane does for one file, and what came of it.
    struct Move {
        std::shared_ptr<TSentFolder> sent; ///< whose entry is synced first; none without a register
        Path from;
        Path to;
        bool ownFile = true; ///< the line has a file that moves
        FileClaim claim;
        std::optional<std::string> failure; ///< why the move failed
    };
    struct Moving {
        TFileLine* line;
        std::shared_ptr<Move> move;
        TaskLane::Ticket ticket;
    };

    /// A file that the partner took, as it was offered, until `Settle`.
    struct Taking {
        TFileLine* line;
        oftp::FileOffer offer;
        bool special;
        char level;
        FileClaim claim;
    };

    void Take(Taking taking);
    static void Run(Move& move);
    void Follow(const Moving& moving);

    const L3AbstractOFTPLine& line_;
    TGroupFileList& group_;
    Path outDir_;
    std::optional<Taking> taking_;
    std::deque<Moving> moving_; ///< in the order taken
    UnsyncedFolders moved_;     ///< by the moves to "sent" since `SettleMoves`
    TaskLane lane_;             ///< last, so that its moves end before the rest goes
};

} // namespace qx5
