#pragma once

#include "ediprocessing/message_archive.h"
#include "ediprocessing/msg_filter.h"
#include "ediprocessing/msg_list_file.h"
#include "ediprocessing/msg_list_item.h"
#include "ediprocessing/msg_list_records.h"
#include "ediprocessing/msg_web_listing.h"
#include "foundation/notify_queue.h"
#include "platform/xml/xml.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace qx5 {

/// The inbox, the outbox, and the archive list, which holds the entries of the archive month being looked at.
enum class TMessageListType { mltInBox, mltOutBox, mltArchive };

/// What the EDI screens hear of a list.
enum class TMsgListEventCode {
    MSG_MSGLIST_BEGINLOAD = 1,
    MSG_MSGLIST_ENDLOAD,
    MSG_MSGLIST_ITEMADDED,
    MSG_MSGLIST_ITEMDELETED,
    MSG_MSGLIST_ITEMCHANGED,
    /// The entries of archive index `ref.dbIndex` now point at archive index `param`: the archive was rotated.
    MSG_MSGLIST_DBINDEXCHANGED,
};

/// Where an entry's message is archived: what tells entries apart, since older archives give many entries the
/// process id 0.
struct TMsgRef {
    int dbIndex = 0;
    RecNo record = -1;

    bool operator==(const TMsgRef&) const = default;
    auto operator<=>(const TMsgRef&) const = default;
};

struct TMsgListEvent {
    TMsgListEventCode code;
    int param = 0; ///< for a deleted entry: 1 when it was new
    TGPID gpid = 0;
    TMessageListType list;
    TMsgRef ref; ///< of the entry; none for the begin and end of a load
};
using MsgListChangeQueue = std::shared_ptr<TSyncNotifyQueue<TMsgListEvent>>;

/// The inbox or the outbox: entries that point at archive records (`MsgListRecords`), kept in a reference file
/// (`MsgListFile`). The archive list holds the entries of one archive month and keeps no file.
///
/// For any thread. The lists share the archive's lock, since their changes write archive records: a list and the
/// archive can then never be locked in opposite orders. The lock order is written at `TMessageArchive`. A public
/// member takes the lock for itself; one for a caller that holds it says so in its name ("…Locked") and is handed an
/// `ArchiveLockHeld`, and so is an entry's change that its caller makes under the lock (`TMsgListItem::SetAction`).
/// The screens hear of changes through the change queue, on their own thread.
class TMessageList {
public:
    /// `file` is the reference file, `oldFile` the one list file of older installations, read when `file` is missing.
    TMessageList(TMessageListType type, TMessageArchive& archive, bool autoSave, Path file, Path oldFile = {});
    ~TMessageList();

    ArchiveLock& Mutex() const { return archive_.Mutex(); }

    void Load();
    /// Durably, replacing the whole file. Throws when it cannot be written.
    void Save();
    void SaveLocked(const ArchiveLockHeld& held);
    /// Saves the entries when they changed since their last save, as when the list is let go: since nothing saves
    /// them later, a failure is reported, and does not throw.
    void SaveChanges();
    void BeginUpdate();
    void EndUpdate();

    /// An entry for the record, with its children; null, with an error for an interchange of the old layout, when
    /// the record cannot be read.
    TMsgListItem* AddItem(int dbIndex, RecNo dbPtr, TEDIViewMode viewMode, bool doDBUpdate);
    TMsgListItem* AddItemLocked(const ArchiveLockHeld& held, int dbIndex, RecNo dbPtr, TEDIViewMode viewMode,
                                bool doDBUpdate);
    TMsgListItem& AddItem(std::unique_ptr<TMsgListItem> item, bool doDBUpdate);
    void Remove(TMsgListItem& item);
    void RemoveLocked(const ArchiveLockHeld& held, TMsgListItem& item);
    void Clear();
    int GetCount() const;
    TMsgListItem& GetMsg(int index) { return *items_.at(static_cast<std::size_t>(index)); }

    TMsgListItem* FindMsg(const UniqueInfo& info, std::string_view partnerID, TEDIViewMode viewMode);
    TMsgListItem* FindMsgLocked(const ArchiveLockHeld& held, const UniqueInfo& info, std::string_view partnerID,
                                TEDIViewMode viewMode);
    TMsgListItem* FindMsg(TGPID gpid);

    /// An entry, or its child `msgIndex`, with the list locked for as long as the result lives. What is done with the
    /// entry meanwhile is handed `lock` (`item->SetAction(found->lock, …)`, `RemoveLocked(found->lock, …)`).
    struct Locked {
        std::unique_lock<ArchiveLock> lock;
        TMsgListItem* item;
    };
    std::optional<Locked> FindMsg_Lock(int msgIndex, TGPID gpid);
    /// The same for the entry whose message is archived there.
    std::optional<Locked> FindMsg_Lock(int msgIndex, const TMsgRef& ref);

    /// Drops the entries older than `days`, once a day.
    void CheckExpired(int days, DateTime now);
    /// Entries of one archive index now point at another; the screens are told so in the order of the list's events.
    void ChangeDBIndex(int oldIndex, int newIndex);
    void ChangeDBIndexLocked(const ArchiveLockHeld& held, int oldIndex, int newIndex);
    /// Lets go of the archive table, before the archive is rotated.
    void ReleaseDB();
    void ReleaseDBLocked(const ArchiveLockHeld& held);

    void SetOnChangeQueue(MsgListChangeQueue queue);
    /// Reports every entry as added, for a screen that opens.
    void RepostItems();

    /// The entries that pass the filter, and that its user may see, for the web interface: below `startNode` the
    /// lists of partners and types when asked for, then "msglist", with what `form` adds. Gives `startNode`.
    ///
    /// It is written from a copy of the entries that the requests share until the list changes, and without the
    /// lock: while a message is being stored, which holds the lock, the list is given as it stood before.
    XmlNode ToXML(XmlNode startNode, bool includeMetaData, const TEDIMsgFilter& filter,
                  const WebListingForm& form = {});
    /// Called by an entry that changed, under the lock.
    void ItemChanged(const ArchiveLockHeld& held, TMsgListItem& item, bool updateDB);

private:
    void BeginUpdateLocked(const ArchiveLockHeld& held);
    void EndUpdateLocked(const ArchiveLockHeld& held);
    TMsgListItem& AddItemLocked(const ArchiveLockHeld& held, std::unique_ptr<TMsgListItem> item, bool doDBUpdate);
    TMsgListItem* FindMsgLocked(const ArchiveLockHeld& held, TGPID gpid);
    void HandleLocked(const ArchiveLockHeld& held, TMsgListEventCode code, TMsgListItem& item, bool updateDB);
    void Post(TMsgListEventCode code, int param, const TMsgListItem* item);
    void Unindex(const TMsgListItem& item);
    void SaveIfDueLocked(const ArchiveLockHeld& held);
    std::string KindName() const;
    /// The copy of the entries that `ToXML` writes from, made afresh when the list has changed since.
    std::shared_ptr<const MsgWebListing> Listing();
    /// Every change of the entries calls it, under the lock.
    void Touch() { ++version_; }

    struct StackedEvent {
        TMsgListEventCode code;
        TMsgListItem* item;
        TGPID gpid;
        bool updateDB;
    };

    TMessageListType type_;
    TMessageArchive& archive_;
    bool autoSave_;
    MsgListFile file_;
    MsgListRecords records_;
    std::vector<std::unique_ptr<TMsgListItem>> items_;
    std::map<TGPID, TMsgListItem*> searchTree_;
    std::map<TMsgRef, TMsgListItem*> byRef_;
    std::vector<StackedEvent> stacked_;
    int updateCount_ = 0;
    bool changed_ = false;
    bool saveFailing_ = false; ///< the last automatic save failed, and was reported
    DateTime lastExpiryCheck_;
    MsgListChangeQueue changeQueue_;
    std::atomic<std::uint64_t> version_ = 0; ///< of the entries, counted up by each change
    std::mutex listingSync_;                 ///< guards `listing_` alone, never held with the list's lock
    std::shared_ptr<const MsgWebListing> listing_;
};

} // namespace qx5
