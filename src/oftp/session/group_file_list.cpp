/*
 * Ties a session to the sent folders of its partner and of the other partners in its group.
 * SetOwnKey comes first, since it loads the partner's own sent folder, its group and its folders.
 * A look-up tries the partner's own folder and then walks the partner database with the one reader
 * `db_`; sent folders met on the way stay in `subList_` for later calls and for the final syncs.
 * Receipts owed and the choice by SFID work from a member list built once, on first use.
 */
#include "oftp/session/group_file_list.h"

#include "common/folders/dir_manager.h"
#include "common/settings/own_station_info.h"
#include "foundation/text.h"
#include "jobs/eerp/received_files.h"
#include "oftp/session/held_files.h"
#include "platform/claim_table.h"

namespace qx5 {

namespace {

std::string Upper(std::string_view text) {
    std::string result(text);
    // The cast to unsigned char matters: toupper is undefined for a negative char, which a letter
    // outside ASCII can be.
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

TGroupFileList::Held HeldFile(const Path& file, const Path& outDir) {
    FileClaim claim = Claims().TryClaim(file);
    // Read before the claim is moved into the result. A refused claim leaves `claim` empty, and
    // the file then counts as in flight.
    const bool inFlight = !claim;
    return {file, outDir, inFlight, std::move(claim)};
}

} // namespace

TGroupFileList::SfidPair TGroupFileList::Pair(AnsiView partnerSFID, AnsiView ownSFID) {
    // Both sides are trimmed here, so that the padding of the fixed-length protocol fields does
    // not spoil the comparison.
    return {Trim(AnsiString(partnerSFID)), Trim(AnsiString(ownSFID))};
}

Path PartnerFolder(const std::string& stored) {
    return DirMan().Decode(stored);
}

TGroupFileList::TGroupFileList() = default;

void TGroupFileList::SetGroup(std::string_view name) {
    group_ = Upper(name);
}

void TGroupFileList::SetOwnKey(std::string_view keyCode) {
    ownKey_ = selectedKey_ = std::string(keyCode);
    // Dropped before the look-up, so that an unknown key leaves no sent folder of the former
    // partner: AddFile then registers nothing, and FindHeld and FindBooked find none.
    mainList_.reset();
    if (!db_.SetPartner(keyCode))
        return;
    ownOutDir_ = PartnerFolder(db_.GetDirOutgoing());
    mainList_ = AllSentFolders().GetSentFolder(ownOutDir_);
    SetGroup(db_.GetGroup());
    inDir_ = PartnerFolder(db_.GetDirIncoming());
}

std::mutex& TGroupFileList::RegistrationLock() const {
    static std::mutex locksMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks; // a few bytes for each partner, for good
    const std::lock_guard guard(locksMutex);
    // The prefix keeps a partner whose key is "A" from sharing the lock of a group "A". Group
    // names are upper case by now, so sessions that spell the group differently still meet at one
    // lock.
    auto& lock = locks[group_.empty() ? "partner " + ownKey_ : "group " + group_];
    if (!lock)
        lock = std::make_unique<std::mutex>();
    // The reference outlives `guard`: entries are never erased, and each mutex stays at its own
    // address while the map grows.
    return *lock;
}

TGroupFileList::Registered TGroupFileList::AddFile(const TSentFileFlags& file, const std::optional<Path>& from) {
    // Held over both the look for a kept receipt and the registration. Otherwise a receipt could
    // be kept between the two, for a file that is already in the register.
    const std::lock_guard lock(RegistrationLock());
    // The file is named as the partner's receipt names it, counter and all, at the level that it went at.
    if (TakeKeptReceipt(file))
        return {.delivered = true};
    if (mainList_ && from)
        mainList_->AddArrivingFile(file, *from, TSentFolder::EntrySync::ByCaller);
    else if (mainList_)
        mainList_->AddFileToSent(file, TSentFolder::EntrySync::ByCaller);
    return {mainList_};
}

std::optional<TSentFileFlags> TGroupFileList::KeepForFileInFlight(const TSentFileFlags& receipt) {
    // The lock is not recursive: Search and KeepReceipt run under it and must not take it
    // themselves.
    const std::lock_guard lock(RegistrationLock());
    if (auto found = Search(receipt))
        return found;
    KeepReceipt(receipt);
    return std::nullopt;
}

// Tries the partner's own folder first, then the other members' in database order, and stops at
// the first that has the file. The moves are left unsynced, for SettleMoves to settle together.
std::optional<TSentFileFlags> TGroupFileList::Search(const TSentFileFlags& receipt) {
    if (mainList_) {
        if (auto found = mainList_->MoveFileToBackup(receipt, FolderSync::ByCaller))
            return found;
    }
    if (group_.empty())
        return std::nullopt;
    for (bool more = db_.GetFirstSet(); more; more = db_.GetNextSet()) {
        const std::string key = db_.GetKeyCode();
        // The own folder was searched above, and groups are compared in upper case: a member
        // stored as "Sales" belongs to "SALES".
        if (key == ownKey_ || Upper(db_.GetGroup()) != group_)
            continue;
        const Path outDir = PartnerFolder(db_.GetDirOutgoing());
        auto& folder = subList_[key];
        if (!folder)
            folder = AllSentFolders().GetSentFolder(outDir);
        if (auto found = folder->MoveFileToBackup(receipt, FolderSync::ByCaller)) {
            // Set for a hit in another member's folder only; a file found in the partner's own
            // folder leaves the former value.
            outDir_ = outDir;
            return found;
        }
    }
    return std::nullopt;
}

std::optional<TSentFileFlags> TGroupFileList::MoveFile(const TSentFileFlags& receipt) {
    return Search(receipt);
}

void TGroupFileList::SettleMoves() {
    if (mainList_)
        mainList_->SettleMoves();
    // Holds the other members' folders that a look-up has opened, which includes each one that
    // Search moved a file in.
    for (const auto& [key, folder] : subList_)
        folder->SettleMoves();
}

void TGroupFileList::SaveBookings() {
    if (mainList_)
        mainList_->UpdateFile();
    for (const auto& [key, folder] : subList_)
        folder->UpdateFile();
}

void TGroupFileList::NoteBookedHeld(const Path& outDir, const TSentFileFlags& receipt, const std::string& fileName) {
    // Given back at once, the folder is written then.
    AllSentFolders().GetSentFolder(outDir)->NoteBooked(receipt, fileName);
}

std::optional<TGroupFileList::Held> TGroupFileList::FindHeld(const TSentFileFlags& receipt) {
    if (!mainList_)
        return std::nullopt;
    if (auto file = held_files::Find(ownOutDir_, receipt))
        return HeldFile(*file, ownOutDir_);
    if (group_.empty())
        return std::nullopt;
    for (bool more = db_.GetFirstSet(); more; more = db_.GetNextSet()) {
        if (db_.GetKeyCode() == ownKey_ || Upper(db_.GetGroup()) != group_)
            continue;
        const Path outDir = PartnerFolder(db_.GetDirOutgoing());
        // The first match ends the walk, so at most one file is claimed for a receipt.
        if (auto file = held_files::Find(outDir, receipt))
            return HeldFile(*file, outDir);
    }
    return std::nullopt;
}

std::optional<TBookedReceipt> TGroupFileList::FindBooked(const TSentFileFlags& receipt) {
    if (!mainList_)
        return std::nullopt;
    if (auto booked = mainList_->FindBooked(receipt))
        return booked;
    if (group_.empty())
        return std::nullopt;
    for (bool more = db_.GetFirstSet(); more; more = db_.GetNextSet()) {
        const std::string key = db_.GetKeyCode();
        if (key == ownKey_ || Upper(db_.GetGroup()) != group_)
            continue;
        auto& folder = subList_[key];
        // The folder is opened once for each key; Search and TakeKeptReceipt use the same entry.
        if (!folder)
            folder = AllSentFolders().GetSentFolder(PartnerFolder(db_.GetDirOutgoing()));
        if (auto booked = folder->FindBooked(receipt))
            return booked;
    }
    return std::nullopt;
}

bool TGroupFileList::KeepReceipt(const TSentFileFlags& receipt) {
    return !mainList_ || mainList_->KeepReceipt(receipt);
}

// The receipt came in a session with whichever member of the group the partner called as, and is kept there.
bool TGroupFileList::TakeKeptReceipt(const TSentFileFlags& offer) {
    if (!mainList_)
        return false;
    // A hit takes the receipt away, so the walk must end there: going on could use up a second
    // receipt for the same file.
    if (mainList_->TakeKeptReceipt(offer))
        return true;
    if (group_.empty())
        return false;
    for (bool more = db_.GetFirstSet(); more; more = db_.GetNextSet()) {
        const std::string key = db_.GetKeyCode();
        if (key == ownKey_ || Upper(db_.GetGroup()) != group_)
            continue;
        auto& folder = subList_[key];
        if (!folder)
            folder = AllSentFolders().GetSentFolder(PartnerFolder(db_.GetDirOutgoing()));
        if (folder->TakeKeptReceipt(offer))
            return true;
    }
    return false;
}

// A negative receipt ends the file's wait the same way: it leaves the register for "backup".
std::optional<TSentFileFlags> TGroupFileList::NegativeMoveFile(const TSentFileFlags& receipt) {
    return Search(receipt);
}

void TGroupFileList::FillGroupList() {
    if (groups_)
        return;
    // Made before it is filled, so that even an empty result counts as built. The group and the
    // own key must be set before the first call, as later changes do not reach the list.
    groups_.emplace();
    const AnsiString ownId = TOwnStationInfo::GetOwnOdetteID();
    if (!group_.empty()) {
        for (bool more = db_.GetFirstSet(); more; more = db_.GetNextSet()) {
            // The session partner is not skipped here, unlike in the folder searches, while
            // disabled members are left out.
            if (Upper(db_.GetGroup()) != group_ || !db_.GetEnabled())
                continue;
            groups_->push_back(db_.GetKeyCode());
            const AnsiString ownSFID = Trim(db_.GetSpecialFuncs().ownSFID);
            // Pushed together with the key: FindSFIDinGroup uses an index into `sfids_` to read
            // `groups_`. A member without an SFID of its own for us gets the station's Odette ID.
            sfids_.push_back(Pair(db_.GetSFID(), ownSFID.empty() ? ownId : ownSFID));
        }
    }
    // Covers a partner without a group, and a group with no enabled member: the session partner
    // then stands alone in the list, whether enabled or not.
    if (groups_->empty() && db_.SetPartner(ownKey_)) {
        groups_->push_back(ownKey_);
        const AnsiString ownSFID = Trim(db_.GetSpecialFuncs().ownSFID);
        sfids_.push_back(Pair(db_.GetSFID(), ownSFID.empty() ? ownId : ownSFID));
    }
}

void TGroupFileList::RecallReceipts() {
    try {
        // Needs `groups_` filled, so the callers run FillGroupList first. A failure here does not
        // keep them from the receipts already queued.
        ReceivedFiles().Recall(*groups_);
    } catch (const std::exception&) {
        // Reported by the record, which tries again at the next look.
    }
}

bool TGroupFileList::EERPAvailable(Receipts which) {
    FillGroupList();
    RecallReceipts();
    return EERPManager().EERPAvailable(*groups_, which);
}

std::optional<ClaimedEERP> TGroupFileList::GetNextEERPToSend(Receipts which) {
    FillGroupList();
    RecallReceipts();
    return EERPManager().GetNextEERPtoSend(*groups_, which);
}

bool TGroupFileList::FindSFIDinGroup(AnsiView partnerSFID, AnsiView ownSFID) {
    FillGroupList();
    const SfidPair pair = Pair(partnerSFID, ownSFID);
    bool found = false;
    // The fallback is set before the search, so a pair that matches nobody selects the session
    // partner and not the member chosen for the file before.
    selectedKey_ = ownKey_;
    for (std::size_t i = 0; i < sfids_.size(); ++i) {
        if (sfids_[i] == pair) {
            // The first match wins when two members have the same pair.
            selectedKey_ = (*groups_)[i];
            found = true;
            break;
        }
    }
    // Also puts the reader back on the selected member, since building the list moves it.
    if (db_.SetPartner(selectedKey_))
        inDir_ = PartnerFolder(db_.GetDirIncoming());
    return found;
}

TFileList& TGroupedList::ListFor(const std::string& keyCode, int mandantIdx) {
    for (auto& entry : entries_) {
        if (entry.keyCode == keyCode)
            return *entry.files;
    }
    auto files = std::make_unique<TFileList>();
    files->mandantIdx = mandantIdx;
    // The lists are held by pointer, so a reference returned earlier stays valid when the vector
    // grows. A key already present keeps the `mandantIdx` it was made with.
    entries_.push_back({keyCode, std::move(files)});
    return *entries_.back().files;
}

} // namespace qx5
