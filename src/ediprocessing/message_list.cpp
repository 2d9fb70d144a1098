/*
 * Keeps the entries of one message list (inbox, outbox or archive view) in memory, saves them to
 * the list's file and tells the screens of changes through a queue. Public members take the
 * archive's lock and pass it as proof to their "Locked" twins, which do the work and can be
 * combined under one lock. An added or changed entry goes through HandleLocked, which saves,
 * writes states and posts at once, or stacks the event while an update is open. Closing the
 * outermost update then saves once and works off the stack. Two indexes, by gpid and by archive
 * position, speed up lookups and must follow what happens to the entries. Web requests read an
 * immutable listing cached by version, so that they seldom wait for the archive's lock.
 */
#include "ediprocessing/message_list.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TMsgListEventCode;

} // namespace

// The archive is held by reference and supplies the lock used here, so it must outlive the list.
TMessageList::TMessageList(TMessageListType type, TMessageArchive& archive, bool autoSave, Path file, Path oldFile)
    : type_(type), archive_(archive), autoSave_(autoSave),
      file_(std::move(file), std::move(oldFile), type == TMessageListType::mltInBox), records_(archive) {}

TMessageList::~TMessageList() = default;

std::string TMessageList::KindName() const {
    switch (type_) {
    case TMessageListType::mltInBox: return Tr("inbox");
    case TMessageListType::mltOutBox: return Tr("outbox");
    case TMessageListType::mltArchive: break;
    }
    return Tr("archive");
}

int TMessageList::GetCount() const {
    const std::lock_guard lock(Mutex());
    return static_cast<int>(items_.size());
}

void TMessageList::BeginUpdate() {
    const std::lock_guard lock(Mutex());
    BeginUpdateLocked(lock);
}

// Updates nest by counting. While the count is above 0, HandleLocked stacks its events and
// SaveIfDueLocked does nothing, so each call needs its matching end.
void TMessageList::BeginUpdateLocked(const ArchiveLockHeld& /*held*/) {
    ++updateCount_;
}

void TMessageList::EndUpdate() {
    const std::lock_guard lock(Mutex());
    EndUpdateLocked(lock);
}

void TMessageList::EndUpdateLocked(const ArchiveLockHeld& held) {
    // With two nested updates the count goes from 2 to 1 and returns here; only the second end
    // reaches 0 and does the work below.
    if (--updateCount_ > 0)
        return;
    // An end without a begin would leave -1, which SaveIfDueLocked would take for an open update.
    updateCount_ = 0;
    // An update also ends in destructors, where nothing may throw: what a full disk keeps from being written is
    // reported, and every entry is still announced.
    SaveIfDueLocked(held);
    // The stack is moved out first, so the loop runs over its own copy and stacked_ is empty again
    // for the next update. The item pointers are still good because Unindex drops the events of an
    // entry before it is destroyed.
    for (const StackedEvent& event : std::exchange(stacked_, {})) {
        if (event.updateDB && event.item) {
            try {
                records_.WriteStates(held, *event.item);
            } catch (const std::exception& error) {
                ReportFault(
                    error, Format(Tr("The states of an entry of the %s were not written to the archive."), KindName()));
            }
        }
        // Outside the try block, so that screens hear of the entry even when its states could not
        // be written.
        Post(event.code, 0, event.item);
    }
}

void TMessageList::SaveIfDueLocked(const ArchiveLockHeld& held) {
    if (updateCount_ != 0 || !autoSave_ || !changed_)
        return;
    try {
        SaveLocked(held);
        saveFailing_ = false;
    } catch (const std::exception& error) {
        // The entries stay in memory and count as changed, so that the list's next change writes them all. Told
        // once until a save succeeds: on a full disk every change fails alike.
        if (!std::exchange(saveFailing_, true))
            ReportFault(error, Format(Tr("The %s was not saved; it is saved again with its next change."), KindName()));
    }
}

// Unlike SaveIfDueLocked it pays no heed to an open update, and it reports a failure each time,
// because it does not count on a later change to save again.
void TMessageList::SaveChanges() {
    const std::lock_guard lock(Mutex());
    if (!autoSave_ || !changed_)
        return;
    try {
        SaveLocked(lock);
        saveFailing_ = false;
    } catch (const std::exception& error) {
        ReportFault(error, Format(Tr("The %s was not saved; its changes since its last save are lost."), KindName()));
    }
}

// Writes whether or not anything changed, and lets a failure reach the caller as an exception.
void TMessageList::Save() {
    const std::lock_guard lock(Mutex());
    SaveLocked(lock);
}

void TMessageList::SaveLocked(const ArchiveLockHeld& /*held*/) {
    file_.Write(items_);
    // Reached only when the write did not throw; after a failure the list still counts as changed
    // and is written again later.
    changed_ = false;
}

void TMessageList::Load() {
    const std::lock_guard lock(Mutex());
    Touch();
    Post(MSG_MSGLIST_BEGINLOAD, 0, nullptr);
    // Adding entries marks the list as changed, and with saving left on that could write the file
    // in the middle of its own loading.
    const bool autoSave = std::exchange(autoSave_, false);
    BeginUpdateLocked(lock);
    std::erase_if(items_, [this](const auto& item) {
        // Entries in database view do not come from the list's file, so reloading it leaves them
        // alone.
        if (item->viewMode == TEDIViewMode::evmDBase)
            return false;
        // Two entries may share a gpid, in which case the index points at the later one; it is
        // erased only if it really points at this entry.
        if (const auto found = searchTree_.find(item->gpid); found != searchTree_.end() && found->second == item.get())
            searchTree_.erase(found);
        return true;
    });
    // A list of the archive type gets the outbox mode here, as it does in Listing.
    const TEDIViewMode mode = type_ == TMessageListType::mltInBox ? TEDIViewMode::evmInbox : TEDIViewMode::evmOutbox;
    for (const AnsiString& text : file_.ReadEntries()) {
        const auto entry = MsgListFile::Parse(text);
        if (!entry) {
            SysWatch().Warning(Format(Tr("Corrupted %s entry skipped (\"%s\")"), KindName(), text));
            continue;
        }
        // No database update is asked for, since the entry has just been read from the archive. An
        // entry whose record cannot be read yields null and is left out; the loading goes on.
        if (TMsgListItem* item = AddItemLocked(lock, entry->dbIndex, entry->record, mode, false))
            item->SetState(lock, entry->isNew ? TMessageState::msNew : TMessageState::msProcessed);
    }
    stacked_.clear(); // a loaded list is announced as a whole
    // autoSave_ is still off at this point, so closing the update does not write the file that was
    // just read. It is restored only afterwards.
    EndUpdateLocked(lock);
    autoSave_ = autoSave;
    changed_ = false;
    Post(MSG_MSGLIST_ENDLOAD, 0, nullptr);
}

void TMessageList::ReleaseDB() {
    const std::lock_guard lock(Mutex());
    ReleaseDBLocked(lock);
}

void TMessageList::ReleaseDBLocked(const ArchiveLockHeld& held) {
    records_.Release(held);
}

TMsgListItem* TMessageList::AddItem(int dbIndex, RecNo dbPtr, TEDIViewMode viewMode, bool doDBUpdate) {
    const std::lock_guard lock(Mutex());
    return AddItemLocked(lock, dbIndex, dbPtr, viewMode, doDBUpdate);
}

// Reads the record and adds it; null means that there was no entry or that reading failed, which
// is logged.
TMsgListItem* TMessageList::AddItemLocked(const ArchiveLockHeld& held, int dbIndex, RecNo dbPtr, TEDIViewMode viewMode,
                                          bool doDBUpdate) {
    BeginUpdateLocked(held);
    // Closes the update on each way out, the early return and the exception included. Because an
    // update is open, the added entry's event is stacked, and its states are written when the
    // bracket closes, where a failure is reported instead of being taken for an unreadable entry.
    struct Bracket {
        TMessageList& list;
        const ArchiveLockHeld& held;
        ~Bracket() { list.EndUpdateLocked(held); }
    } bracket{*this, held};
    try {
        std::unique_ptr<TMsgListItem> item = records_.ReadEntry(held, dbIndex, dbPtr, viewMode);
        if (!item)
            return nullptr;
        return &AddItemLocked(held, std::move(item), doDBUpdate);
    } catch (const std::exception& error) {
        SysWatch().Warning(Format(Tr("Archive entry %d:%d could not be read: [%s] %s"), dbIndex, dbPtr, GradeTag(error),
                                  error.what()));
        return nullptr;
    }
}

TMsgListItem& TMessageList::AddItem(std::unique_ptr<TMsgListItem> item, bool doDBUpdate) {
    const std::lock_guard lock(Mutex());
    return AddItemLocked(lock, std::move(item), doDBUpdate);
}

TMsgListItem& TMessageList::AddItemLocked(const ArchiveLockHeld& held, std::unique_ptr<TMsgListItem> item,
                                          bool doDBUpdate) {
    // The list holds pointers to its entries, so the address taken here stays the same when items_
    // grows, and the indexes and stacked events can rely on it.
    TMsgListItem& added = *items_.emplace_back(std::move(item));
    // Entries with a gpid of 0 would overwrite one another under the same key; FindMsgLocked finds
    // them by its scan instead.
    if (added.gpid != 0)
        searchTree_[added.gpid] = &added;
    byRef_[{added.dbaseIdx, added.dbasePtr}] = &added;
    added.SetOwner(this);
    HandleLocked(held, MSG_MSGLIST_ITEMADDED, added, doDBUpdate);
    return added;
}

void TMessageList::Remove(TMsgListItem& item) {
    const std::lock_guard lock(Mutex());
    RemoveLocked(lock, item);
}

void TMessageList::RemoveLocked(const ArchiveLockHeld& held, TMsgListItem& item) {
    Touch();
    // Must come before the erase, which destroys the item: the message is filled from its gpid and
    // archive position. The parameter is 1 if the entry was still new, otherwise 0.
    Post(MSG_MSGLIST_ITEMDELETED, item.state_ == TMessageState::msNew ? 1 : 0, &item);
    Unindex(item);
    std::erase_if(items_, [&item](const auto& held) { return held.get() == &item; });
    changed_ = true;
    SaveIfDueLocked(held);
}

// Empties the indexes and the stack along with the entries, as they hold bare pointers to them.
// Nothing is posted and the file is not written.
void TMessageList::Clear() {
    const std::lock_guard lock(Mutex());
    Touch();
    items_.clear();
    searchTree_.clear();
    byRef_.clear();
    stacked_.clear();
}

// Has to run while the item still exists, before it leaves items_. Each index entry is erased only
// if it points at this very item, since another one may have taken over the key.
void TMessageList::Unindex(const TMsgListItem& item) {
    if (const auto found = searchTree_.find(item.gpid); found != searchTree_.end() && found->second == &item)
        searchTree_.erase(found);
    if (const auto found = byRef_.find({item.dbaseIdx, item.dbasePtr}); found != byRef_.end() && found->second == &item)
        byRef_.erase(found);
    std::erase_if(stacked_, [&item](const StackedEvent& event) { return event.item == &item; });
}

TMsgListItem* TMessageList::FindMsg(const UniqueInfo& info, std::string_view partnerID, TEDIViewMode viewMode) {
    const std::lock_guard lock(Mutex());
    return FindMsgLocked(lock, info, partnerID, viewMode);
}

TMsgListItem* TMessageList::FindMsgLocked(const ArchiveLockHeld& /*held*/, const UniqueInfo& info,
                                          std::string_view partnerID, TEDIViewMode viewMode) {
    // Only the wanted values are trimmed; the entries' own are compared as they stand. The first
    // match in list order wins.
    const auto trimmed = [](AnsiView text) { return AnsiString(Trim(text)); };
    const UniqueInfo wanted{trimmed(info.date), trimmed(info.custNo), trimmed(info.id1), trimmed(info.id2),
                            trimmed(info.type)};
    const std::string partner(Trim(partnerID));
    for (const auto& item : items_)
        if (item->info == wanted && item->partnerID == partner && item->viewMode == viewMode)
            return item.get();
    return nullptr;
}

TMsgListItem* TMessageList::FindMsg(TGPID gpid) {
    const std::lock_guard lock(Mutex());
    return FindMsgLocked(lock, gpid);
}

TMsgListItem* TMessageList::FindMsgLocked(const ArchiveLockHeld& /*held*/, TGPID gpid) {
    if (const auto found = searchTree_.find(gpid); found != searchTree_.end())
        return found->second;
    // Catches entries that the index lacks: those with gpid 0, or one whose key was taken over. If
    // A and B share gpid 5, the index holds B; once B is removed, A is found only here.
    for (const auto& item : items_)
        if (item->gpid == gpid)
            return item.get();
    return nullptr;
}

// The result carries the lock with it, so the entry cannot be removed while the caller keeps it.
// As the lock is not re-entrant, the caller must let the result go before calling a public member
// of the list. A negative index means the entry itself; with 3 children, 0 to 2 are valid and 3
// gives none.
std::optional<TMessageList::Locked> TMessageList::FindMsg_Lock(int msgIndex, TGPID gpid) {
    std::unique_lock lock(Mutex());
    TMsgListItem* item = FindMsgLocked(lock, gpid);
    if (item && msgIndex >= 0)
        item = msgIndex < item->GetChildCount() ? &item->GetMsgs(msgIndex) : nullptr;
    if (!item)
        return std::nullopt;
    return Locked{std::move(lock), item};
}

std::optional<TMessageList::Locked> TMessageList::FindMsg_Lock(int msgIndex, const TMsgRef& ref) {
    std::unique_lock lock(Mutex());
    const auto found = byRef_.find(ref);
    if (found == byRef_.end())
        return std::nullopt;
    TMsgListItem* item = found->second;
    if (msgIndex >= 0)
        item = msgIndex < item->GetChildCount() ? &item->GetMsgs(msgIndex) : nullptr;
    if (!item)
        return std::nullopt;
    return Locked{std::move(lock), item};
}

void TMessageList::CheckExpired(int days, DateTime now) {
    const std::lock_guard lock(Mutex());
    // Runs once per calendar day; a second call on that day does nothing, even with another number
    // of days.
    if (lastExpiryCheck_ == now.Date())
        return;
    lastExpiryCheck_ = now.Date();
    Touch();
    // Whole days are compared. With 7 days on 10 March the limit is 3 March: an entry from 3 March
    // stays, one from 2 March goes.
    const DateTime limit = now.Date() - std::chrono::days(days);
    std::erase_if(items_, [&](const auto& item) {
        if (item->viewMode == TEDIViewMode::evmDBase || item->Action(TActionKind::source).when.Date() >= limit)
            return false;
        // Safe to call inside the predicate, because it touches the indexes and the stack but not
        // items_, and the item is destroyed only after it.
        Unindex(*item);
        return true;
    });
}

void TMessageList::ChangeDBIndex(int oldIndex, int newIndex) {
    const std::lock_guard lock(Mutex());
    ChangeDBIndexLocked(lock, oldIndex, newIndex);
}

void TMessageList::ChangeDBIndexLocked(const ArchiveLockHeld& /*held*/, int oldIndex, int newIndex) {
    Touch();
    for (const auto& item : items_) {
        if (item->dbaseIdx != oldIndex)
            continue;
        // The archive index is part of the key, so the old key goes before the field changes.
        // Moving from 0 to 4 turns {0, 17} into {4, 17}; the record number stays.
        byRef_.erase({item->dbaseIdx, item->dbasePtr});
        item->dbaseIdx = newIndex;
        byRef_[{item->dbaseIdx, item->dbasePtr}] = item.get();
        // Children carry an archive index of their own and have to follow their parent.
        for (const auto& child : item->children_)
            child->dbaseIdx = newIndex;
        changed_ = true;
    }
    // One message covers the whole move: the parameter is the new index, and the reference holds
    // the old one with -1 in place of a record.
    if (changeQueue_)
        changeQueue_->PutMessage({MSG_MSGLIST_DBINDEXCHANGED, newIndex, 0, type_, {oldIndex, -1}});
}

void TMessageList::SetOnChangeQueue(MsgListChangeQueue queue) {
    const std::lock_guard lock(Mutex());
    changeQueue_ = std::move(queue);
}

// Replays the present entries to the queue as if they had just been loaded, since setting a queue
// announces none of them by itself.
void TMessageList::RepostItems() {
    const std::lock_guard lock(Mutex());
    if (!changeQueue_)
        return;
    Post(MSG_MSGLIST_BEGINLOAD, 0, nullptr);
    for (const auto& item : items_)
        Post(MSG_MSGLIST_ITEMADDED, 0, item.get());
    Post(MSG_MSGLIST_ENDLOAD, 0, nullptr);
}

void TMessageList::ItemChanged(const ArchiveLockHeld& held, TMsgListItem& item, bool updateDB) {
    HandleLocked(held, MSG_MSGLIST_ITEMCHANGED, item, updateDB);
}

void TMessageList::HandleLocked(const ArchiveLockHeld& held, TMsgListEventCode code, TMsgListItem& item,
                                bool updateDB) {
    Touch();
    changed_ = true;
    // Does nothing during an update; EndUpdateLocked then saves once for all its changes.
    SaveIfDueLocked(held);
    if (updateCount_ == 0) {
        if (updateDB)
            records_.WriteStates(held, item);
        Post(code, 0, &item);
        return;
    }
    // Merges events for the same entry, so that screens get one message. Added followed by changed
    // stays added, and changed followed by added becomes added. A database update asked for by
    // either of them is kept.
    for (StackedEvent& stacked : stacked_) {
        if (stacked.item != &item)
            continue;
        stacked.updateDB = stacked.updateDB || updateDB;
        if (stacked.code == code || stacked.code == MSG_MSGLIST_ITEMADDED)
            return;
        if (code == MSG_MSGLIST_ITEMADDED && stacked.code == MSG_MSGLIST_ITEMCHANGED) {
            stacked.code = MSG_MSGLIST_ITEMADDED;
            return;
        }
    }
    stacked_.push_back({code, &item, item.gpid, updateDB});
}

// Sends the gpid and archive position as values and not the pointer, since the entry may be gone
// by the time the screens' thread reads the message. Events for the whole list carry gpid 0.
void TMessageList::Post(TMsgListEventCode code, int param, const TMsgListItem* item) {
    if (!changeQueue_)
        return;
    if (!item) {
        changeQueue_->PutMessage({code, param, 0, type_});
        return;
    }
    changeQueue_->PutMessage({code, param, item->gpid, type_, {item->dbaseIdx, item->dbasePtr}});
}

std::shared_ptr<const MsgWebListing> TMessageList::Listing() {
    {
        // A listing of the current version is handed out under the small lock alone, without
        // touching the archive's.
        const std::lock_guard lock(listingSync_);
        if (listing_ && listing_->version == version_)
            return listing_;
    }
    // A message being stored holds the lock for as long as its record takes to write: the list is then given as it
    // was before, and the next request sees the message.
    std::unique_lock lock(Mutex(), std::try_to_lock);
    if (!lock) {
        {
            const std::lock_guard held(listingSync_);
            if (listing_)
                return listing_;
        }
        // Only when there is no listing at all yet does a request wait for the archive's lock.
        lock.lock();
    }
    const TEDIViewMode emptyMode =
        type_ == TMessageListType::mltInBox ? TEDIViewMode::evmInbox : TEDIViewMode::evmOutbox;
    std::shared_ptr<const MsgWebListing> made = MakeWebListing(items_, emptyMode, version_);
    // Released before listingSync_ is taken, because the two locks must not be held together.
    lock.unlock();
    const std::lock_guard held(listingSync_);
    // Two requests may build listings at the same time. If version 8 is stored first, the slower
    // version 7 does not replace it, and both callers get version 8.
    if (!listing_ || listing_->version < made->version)
        listing_ = made;
    return listing_;
}

XmlNode TMessageList::ToXML(XmlNode startNode, bool includeMetaData, const TEDIMsgFilter& filter,
                            const WebListingForm& form) {
    // The shared pointer returned by Listing lives until the call ends, so the listing stays
    // intact even if a newer one replaces it meanwhile.
    return WriteWebListing(archive_, *Listing(), startNode, includeMetaData, filter, form);
}

} // namespace qx5
