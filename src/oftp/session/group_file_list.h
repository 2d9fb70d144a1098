#pragma once

#include "jobs/eerp/eerp_manager.h"
#include "jobs/files/file_list.h"
#include "jobs/files/sent_folder.h"
#include "partners/oftp_partner_read.h"
#include "platform/claim_table.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qx5 {

/// A session's view of its partner's group: partners that share one Odette ID and are told apart by their SFIDs. The
/// session receives files for, sends the receipts of, and takes receipts for every member. One thread.
class TGroupFileList {
public:
    TGroupFileList();

    void SetGroup(std::string_view name);
    /// The session partner; its sent folder is searched first.
    void SetOwnKey(std::string_view keyCode);
    const std::string& SelectedKeyCode() const { return selectedKey_; }
    /// The incoming folder of the selected member.
    const Path& InDir() const { return inDir_; }
    /// The outgoing folder of the other member whose sent folder held the last acknowledged file; empty when none.
    const Path& OutDir() const { return outDir_; }
    /// Positioned on the selected member.
    TOFTPPartnerRead& Reader() { return db_; }

    /// What became of a file taken by the partner.
    struct Registered {
        std::shared_ptr<TSentFolder> sent; ///< the folder whose register has its entry; none without one
        bool delivered = false;            ///< a receipt kept for it came first: no entry, the file goes to "backup"
    };
    /// Registers a sent file in the session partner's sent folder, where its receipt will find it; with `from`, a file
    /// still on its way there (`TSentFolder::AddArrivingFile`). The entry lasts once the folder given has synced it
    /// (`TSentFolder::SyncEntries`); none when the session has no partner. A receipt that a crossing call brought
    /// before, and that was kept for the file in flight (`KeepForFileInFlight`), books the file instead.
    Registered AddFile(const TSentFileFlags& file, const std::optional<Path>& from = std::nullopt);
    /// Finds an acknowledged file in the sent folders of the group, and moves it to "backup"; the move lasts once
    /// `SettleMoves` has run.
    std::optional<TSentFileFlags> MoveFile(const TSentFileFlags& receipt);
    std::optional<TSentFileFlags> NegativeMoveFile(const TSentFileFlags& receipt);
    /// Syncs the folders of the moves to "backup"; a failure is logged.
    void SettleMoves();
    /// Puts what receipts booked on disk: the moves to "backup" and the registers of the sent folders of the partner
    /// and its group, with the receipts that they remember. The partner may forget a receipt once it has our answer,
    /// so this comes first. A failure is logged, and the next write makes up for it.
    void SaveBookings();
    /// Remembers in the sent folder of `outDir` that `receipt` booked `fileName`, which waited there rather than in
    /// "sent" (`FindHeld`). On disk when this returns.
    void NoteBookedHeld(const Path& outDir, const TSentFileFlags& receipt, const std::string& fileName);
    /// A file that the receipt names, held in the outgoing folder of a member rather than in "sent"
    /// (`held_files`), with that folder.
    struct Held {
        Path file;
        Path outDir;
        bool inFlight = false; ///< claimed by a session that is sending it or moving it to "sent"
        FileClaim claim;       ///< else claimed here, so that no session offers it while the receipt books it
    };
    std::optional<Held> FindHeld(const TSentFileFlags& receipt);
    /// A receipt for a file in flight in another session: found in the register when that session has registered it
    /// meanwhile, and moved as `MoveFile` does; else kept, so that the registration books the file (`AddFile`), or
    /// its next offer does. Both steps take one lock, which `AddFile` takes too, so that no receipt is kept for a
    /// file registered in between.
    std::optional<TSentFileFlags> KeepForFileInFlight(const TSentFileFlags& receipt);
    /// The receipt that booked a file of the partner or its group by the name, date, time and counter of `receipt`,
    /// lately: the partner sends it again when it lost our answer.
    std::optional<TBookedReceipt> FindBooked(const TSentFileFlags& receipt);
    /// Keeps a receipt that found no file in the session partner's sent folder (`TSentFolder::KeepReceipt`); false
    /// when it was kept before. Without a partner none is kept, and each is new.
    bool KeepReceipt(const TSentFileFlags& receipt);
    /// Takes the receipt kept for a file of the session partner offered as `offer`; false when none.
    bool TakeKeptReceipt(const TSentFileFlags& offer);

    bool EERPAvailable(Receipts which);
    /// Claims the next receipt owed to any member; it stays owed until it is confirmed.
    std::optional<ClaimedEERP> GetNextEERPToSend(Receipts which);
    /// Selects the member with this pair of SFIDs, or else the session partner; true when one matched.
    bool FindSFIDinGroup(AnsiView partnerSFID, AnsiView ownSFID);

private:
    /// What tells the members of a group apart: the partner's SFID and ours, trimmed.
    struct SfidPair {
        AnsiString partner;
        AnsiString own;
        bool operator==(const SfidPair&) const = default;
    };
    static SfidPair Pair(AnsiView partnerSFID, AnsiView ownSFID);

    void FillGroupList();
    /// Reads the members' records of received files, which queue again a receipt that a crash lost.
    void RecallReceipts();
    std::optional<TSentFileFlags> Search(const TSentFileFlags& receipt);
    /// Held while a receipt for a file in flight is looked up and kept, and while a taken file is registered: one for
    /// each group, or partner without a group, whose files the two may be of. Taken before the sent folders' locks.
    std::mutex& RegistrationLock() const;

    TOFTPPartnerRead db_;
    std::string group_;
    std::string ownKey_;
    std::string selectedKey_;
    Path inDir_;
    Path outDir_;
    Path ownOutDir_;
    std::shared_ptr<TSentFolder> mainList_;
    std::optional<std::vector<std::string>> groups_;
    std::vector<SfidPair> sfids_; ///< of each member in `groups_`
    std::map<std::string, std::shared_ptr<TSentFolder>> subList_;
};

/// The files received in one session, a list for each member of the group, in the order of their first files.
class TGroupedList {
public:
    struct Entry {
        std::string keyCode;
        std::unique_ptr<TFileList> files;
    };

    /// The member's list, made with `mandantIdx` when it is new.
    TFileList& ListFor(const std::string& keyCode, int mandantIdx);
    std::vector<Entry>& Entries() { return entries_; }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

/// The partner's incoming or outgoing folder, as a native path.
Path PartnerFolder(const std::string& stored);

} // namespace qx5
