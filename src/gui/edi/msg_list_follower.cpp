/*
 * Turns change events of the EDI lists into rows of two models and a count of new messages. Follow
 * attaches one queue to the lists, and Handle sorts its events by code. The handlers pick the
 * model by the view mode of the event's list: evmDBase goes to archive_, the rest to boxes_. Added
 * and changed entries are first copied to a snapshot, and an empty snapshot ends the handling
 * without a change.
 */
#include "gui/edi/msg_list_follower.h"

#include "ediprocessing/edi_auto_convert.h"

namespace qx5 {
namespace {

/// Queue events handled a wake, so that the window stays responsive while thousands of entries are replayed.
constexpr std::size_t kEventsPerWake = 20;

} // namespace

MsgListFollower::MsgListFollower(MsgListModel& boxes, MsgListModel& archive, NewMessageCounts& counts, Hooks hooks)
    : boxes_(boxes), archive_(archive), counts_(counts), hooks_(std::move(hooks)) {}

void MsgListFollower::Follow(TEDIAutoConvert& edi) {
    queue_ = std::make_shared<TSyncNotifyQueue<TMsgListEvent>>([this](TMsgListEvent& event) { Handle(event); },
                                                               kEventsPerWake);
    // The queue is attached before RepostItems, since the replayed entries arrive as events
    // through it.
    edi.SetMsgListChangeQueue(queue_);
    edi.MsgList_Archive().SetOnChangeQueue(queue_);
    edi.MsgList_In().RepostItems();
    edi.MsgList_Out().RepostItems();
}

void MsgListFollower::Unfollow(TEDIAutoConvert* edi) {
    // The queue is closed first because its callback holds this follower. Both the queue and `edi`
    // may be null, so Unfollow also works without a Follow before it.
    if (queue_)
        queue_->Close();
    if (edi) {
        edi->SetMsgListChangeQueue(nullptr);
        edi->MsgList_Archive().SetOnChangeQueue(nullptr);
        edi->MsgList_Archive().Clear();
    }
    queue_.reset();
}

void MsgListFollower::Handle(const TMsgListEvent& event) {
    try {
        switch (event.code) {
        case TMsgListEventCode::MSG_MSGLIST_BEGINLOAD: return;
        case TMsgListEventCode::MSG_MSGLIST_ENDLOAD: hooks_.loadEnded(event.list); return;
        case TMsgListEventCode::MSG_MSGLIST_ITEMADDED: ItemAdded(event); return;
        case TMsgListEventCode::MSG_MSGLIST_ITEMDELETED: ItemDeleted(event); return;
        case TMsgListEventCode::MSG_MSGLIST_ITEMCHANGED: ItemChanged(event); return;
        case TMsgListEventCode::MSG_MSGLIST_DBINDEXCHANGED: DBIndexChanged(event); return;
        }
    } catch (const std::exception&) {
        // An entry that cannot be shown must not stop the rows behind it.
    }
}

void MsgListFollower::Count(TEDIViewMode box, int by) {
    counts_.Change(box, by);
    hooks_.countsChanged();
}

void MsgListFollower::ItemAdded(const TMsgListEvent& event) {
    const TEDIViewMode box = ViewModeOf(event.list);
    if (box == TEDIViewMode::evmDBase) {
        ArchiveItemAdded(event);
        return;
    }
    std::optional<MsgSnapshot> entry = TakeSnapshot({box, event.ref});
    if (!entry)
        return;
    // Find must run before Put adds the row: a new entry posted twice has its row the second time,
    // so the count rises by 1 and not by 2.
    if (!boxes_.Find(entry->key).isValid() && entry->state == TMessageState::msNew)
        Count(box, 1);
    if (entry->key.ref.dbIndex == 0)
        hooks_.newInCurrentArchive(*entry);
    hooks_.offer(*entry);
    // Worked out before the call to Put, because the entry is moved away there.
    const bool visible = hooks_.passes(*entry);
    boxes_.Put(std::move(*entry), visible);
}

void MsgListFollower::ArchiveItemAdded(const TMsgListEvent& event) {
    std::optional<MsgSnapshot> entry = TakeSnapshot({TEDIViewMode::evmDBase, event.ref});
    if (!entry)
        return;
    hooks_.offer(*entry);
    const bool visible = hooks_.passes(*entry);
    archive_.Put(std::move(*entry), visible);
}

void MsgListFollower::DBIndexChanged(const TMsgListEvent& event) {
    const TEDIViewMode box = ViewModeOf(event.list);
    if (box != TEDIViewMode::evmDBase) {
        boxes_.ChangeDBIndex(box, event.ref.dbIndex, event.param);
        return;
    }
    archive_.ChangeDBIndex(box, event.ref.dbIndex, event.param);
    // Index 0 is the current archive: an event with dbIndex 0 and param 3 rekeys its rows to 3 and
    // then reports archiveRotated(3).
    if (event.ref.dbIndex == 0)
        hooks_.archiveRotated(event.param);
}

void MsgListFollower::ItemDeleted(const TMsgListEvent& event) {
    const TEDIViewMode box = ViewModeOf(event.list);
    if (box == TEDIViewMode::evmDBase)
        return;
    // The count falls only when a row was really removed and param is 1, so a repeated deletion
    // changes nothing.
    if (boxes_.Remove({box, event.ref}) && event.param == 1)
        Count(box, -1);
}

void MsgListFollower::ItemChanged(const TMsgListEvent& event) {
    if (ViewModeOf(event.list) == TEDIViewMode::evmDBase)
        return;
    const std::optional<MsgSnapshot> entry = TakeSnapshot({ViewModeOf(event.list), event.ref});
    if (entry && boxes_.Refresh(*entry))
        hooks_.rowChanged();
}

} // namespace qx5
