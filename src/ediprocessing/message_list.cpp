#include "ediprocessing/message_list.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

namespace f = msglog;
using enum TMsgListEventCode;

struct ActionFields {
    std::string_view state, when, extra;
};

constexpr ActionFields kActionFields[] = {
    {{}, f::SRCDATE, f::SRCEXTRA},          {f::PRNSTATE, f::PRNWHEN, {}},
    {f::SNDSTATE, f::SNDWHEN, f::SNDEXTRA}, {f::XRPSTATE, f::XRPWHEN, f::XRPEXTRA},
    {f::EXPSTATE, f::EXPWHEN, f::EXPEXTRA},
};

std::string Text(const TDataBase& table, std::string_view name) {
    const TDBField* field = table.GetFieldByName(name);
    return field ? std::string(AsBytes(field->GetAsString())) : std::string();
}

/// "!0:17": new, backup index 0, record 17.
struct EntryRef {
    bool isNew;
    int dbIndex;
    RecNo record;
};

std::optional<EntryRef> ParseEntry(AnsiView text) {
    const bool isNew = text.starts_with('!');
    const AnsiView rest = text.substr(isNew ? 1 : 0);
    const auto colon = rest.find(':');
    if (colon == rest.npos)
        return std::nullopt;
    const auto index = TryStrToInt64(rest.substr(0, colon));
    const auto record = TryStrToInt64(rest.substr(colon + 1));
    if (!index || !record || *index < 0 || *index > std::numeric_limits<int>::max() || *record < 1)
        return std::nullopt;
    return EntryRef{isNew, static_cast<int>(*index), *record};
}

} // namespace

TMessageList::TMessageList(TMessageListType type, TMessageArchive& archive, bool autoSave, Path file, Path oldFile)
    : type_(type), archive_(archive), autoSave_(autoSave), file_(std::move(file)), oldFile_(std::move(oldFile)) {}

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

void TMessageList::BeginUpdateLocked(const ArchiveLockHeld& /*held*/) {
    ++updateCount_;
}

void TMessageList::EndUpdate() {
    const std::lock_guard lock(Mutex());
    EndUpdateLocked(lock);
}

void TMessageList::EndUpdateLocked(const ArchiveLockHeld& held) {
    if (--updateCount_ > 0)
        return;
    updateCount_ = 0;
    SaveIfDueLocked(held);
    for (const StackedEvent& event : std::exchange(stacked_, {})) {
        if (event.updateDB && event.item)
            UpdateDBLocked(held, *event.item);
        Post(event.code, 0, event.item);
    }
}

void TMessageList::SaveIfDueLocked(const ArchiveLockHeld& held) {
    if (updateCount_ == 0 && autoSave_ && changed_)
        SaveLocked(held);
}

void TMessageList::Save() {
    const std::lock_guard lock(Mutex());
    SaveLocked(lock);
}

void TMessageList::SaveLocked(const ArchiveLockHeld& /*held*/) {
    // Written after every change, so it is built without formatting: entries are digits, "!" and ":", never quoted.
    std::string line;
    line.reserve(items_.size() * 10 + 2);
    for (const auto& item : items_) {
        if (item->viewMode == TEDIViewMode::evmDBase)
            continue;
        if (!line.empty())
            line += ',';
        if (item->state_ == TMessageState::msNew)
            line += '!';
        line.append(std::to_string(item->dbaseIdx)).append(":").append(std::to_string(item->dbasePtr));
    }
    WriteFileDurably(file_, line + "\r\n");
    changed_ = false;
}

std::vector<AnsiString> TMessageList::ReadEntries() {
    if (FileExists(file_)) {
        SysWatch().Status(Format(Tr("Loading message list \"%s\""), file_.native()), 1);
        const auto lines = SplitLines(AnsiString(AsAnsi(ReadFile(file_))));
        return lines.empty() ? std::vector<AnsiString>() : ParseCommaText(lines.front());
    }
    if (oldFile_.empty() || !FileExists(oldFile_))
        return {};
    SysWatch().Status(Format(Tr("Loading message list \"%s\""), oldFile_.native()), 1);
    const auto lines = SplitLines(AnsiString(AsAnsi(ReadFile(oldFile_))));
    const std::size_t line = type_ == TMessageListType::mltInBox ? 0 : 1;
    return line < lines.size() ? ParseCommaText(lines[line]) : std::vector<AnsiString>();
}

void TMessageList::Load() {
    const std::lock_guard lock(Mutex());
    Touch();
    Post(MSG_MSGLIST_BEGINLOAD, 0, nullptr);
    const bool autoSave = std::exchange(autoSave_, false);
    BeginUpdateLocked(lock);
    std::erase_if(items_, [this](const auto& item) {
        if (item->viewMode == TEDIViewMode::evmDBase)
            return false;
        if (const auto found = searchTree_.find(item->gpid); found != searchTree_.end() && found->second == item.get())
            searchTree_.erase(found);
        return true;
    });
    const TEDIViewMode mode = type_ == TMessageListType::mltInBox ? TEDIViewMode::evmInbox : TEDIViewMode::evmOutbox;
    for (const AnsiString& text : ReadEntries()) {
        const auto entry = ParseEntry(text);
        if (!entry) {
            SysWatch().Warning(Format(Tr("Corrupted %s entry skipped (\"%s\")"), KindName(), text));
            continue;
        }
        if (TMsgListItem* item = AddItemLocked(lock, entry->dbIndex, entry->record, mode, false))
            item->SetState(lock, entry->isNew ? TMessageState::msNew : TMessageState::msProcessed);
    }
    stacked_.clear(); // a loaded list is announced as a whole
    EndUpdateLocked(lock);
    autoSave_ = autoSave;
    changed_ = false;
    Post(MSG_MSGLIST_ENDLOAD, 0, nullptr);
}

bool TMessageList::SetDBLocked(const ArchiveLockHeld& held, int dbIndex, RecNo dbPtr) {
    if (dbIndex != currentDBIdx_)
        ReleaseDBLocked(held);
    if (!table_) {
        const Path file = archive_.TableFile(dbIndex);
        if (!FileExists(file))
            return false;
        table_ = std::make_unique<TDataBase>(file, DBMode::Write);
        currentDBIdx_ = dbIndex;
    }
    if (dbPtr < 1 || table_->GetSetCount() < dbPtr)
        return false;
    table_->LoadSet(dbPtr);
    return !table_->GetDeleted();
}

void TMessageList::ReleaseDB() {
    const std::lock_guard lock(Mutex());
    ReleaseDBLocked(lock);
}

void TMessageList::ReleaseDBLocked(const ArchiveLockHeld& /*held*/) {
    table_.reset();
    currentDBIdx_ = -1;
}

void TMessageList::ReadItemFromDB(TMsgListItem& item) {
    item.DeactivateDoUpdate();
    const TDataBase& table = *table_;
    item.info = {.date = AnsiString(AsAnsi(Text(table, f::TDATE))),
                 .custNo = AnsiString(AsAnsi(Text(table, f::CUSTNO))),
                 .id1 = AnsiString(AsAnsi(Text(table, f::ID1))),
                 .id2 = AnsiString(AsAnsi(Text(table, f::ID2))),
                 .type = AnsiString(AsAnsi(Text(table, f::TYP)))};
    item.partnerID = Text(table, f::SENDER);
    item.dbCount = table.Field(f::MSGCOUNT).GetAsInt();
    item.startIdx = table.Field(f::STARTIDX).GetAsInt();
    item.endIdx = table.Field(f::ENDIDX).GetAsInt();
    item.gpid = StringToGPIDDef(Text(table, f::GPID), 0);
    item.actions_ = {};
    if (table.GetFieldByName(f::GPID) && table.GetFieldByName(f::SRCDATE)) {
        for (std::size_t kind = 0; kind < std::size(kActionFields); ++kind) {
            const ActionFields& fields = kActionFields[kind];
            TActionState& action = item.actions_[kind];
            if (!fields.state.empty())
                action.state = static_cast<int>(table.Field(fields.state).GetAsInt());
            action.when = table.Field(fields.when).GetAsDateTime();
            if (!fields.extra.empty())
                action.extra = ToUtf8(table.Field(fields.extra).GetAsString());
        }
        item.actions_[0].state = 0; // the source state is not stored
    }
    item.ActivateDoUpdate();
}

void TMessageList::WriteStates(TMsgListItem& item) {
    TDataBase& table = *table_;
    for (std::size_t kind = 0; kind < std::size(kActionFields); ++kind) {
        const ActionFields& fields = kActionFields[kind];
        const TActionState& action = item.actions_[kind];
        if (!fields.state.empty())
            table.Field(fields.state).SetAsInt(action.state);
        table.Field(fields.when).SetAsDateTime(action.when);
        if (!fields.extra.empty())
            table.Field(fields.extra).SetAsString(ToAnsi(action.extra));
    }
    table.SaveSet();
}

void TMessageList::UpdateDBLocked(const ArchiveLockHeld& held, TMsgListItem& item) {
    try {
        if (!SetDBLocked(held, item.dbaseIdx, item.dbasePtr) || !table_->GetFieldByName(f::SRCDATE))
            return;
        WriteStates(item);
        for (const auto& child : item.children_)
            if (SetDBLocked(held, child->dbaseIdx, child->dbasePtr))
                WriteStates(*child);
    } catch (const std::exception& error) {
        LogFault(error,
                 Format(Tr("Error writing the state of an archive entry: [%s] %s"), GradeTag(error), error.what()));
    }
}

TMsgListItem* TMessageList::AddItem(int dbIndex, RecNo dbPtr, TEDIViewMode viewMode, bool doDBUpdate) {
    const std::lock_guard lock(Mutex());
    return AddItemLocked(lock, dbIndex, dbPtr, viewMode, doDBUpdate);
}

TMsgListItem* TMessageList::AddItemLocked(const ArchiveLockHeld& held, int dbIndex, RecNo dbPtr, TEDIViewMode viewMode,
                                          bool doDBUpdate) {
    BeginUpdateLocked(held);
    struct Bracket {
        TMessageList& list;
        const ArchiveLockHeld& held;
        ~Bracket() { list.EndUpdateLocked(held); }
    } bracket{*this, held};
    try {
        if (!SetDBLocked(held, dbIndex, dbPtr))
            return nullptr;
        auto item = std::make_unique<TMsgListItem>();
        item->dbaseIdx = dbIndex;
        item->dbasePtr = dbPtr;
        item->viewMode = viewMode;
        ReadItemFromDB(*item);
        if (const std::string first = Text(*table_, f::RECEIVER); !first.empty()) {
            std::set<RecNo> seen{dbPtr};
            for (RecNo next = StrToInt64Def(first, 0); next > 0 && seen.insert(next).second;) {
                if (!SetDBLocked(held, dbIndex, next) || table_->Field(f::STARTIDX).GetAsInt() != -dbPtr)
                    break;
                TMsgListItem& child = item->AddMsg();
                child.dbaseIdx = dbIndex;
                child.dbasePtr = next;
                ReadItemFromDB(child);
                child.index = static_cast<int>(-table_->Field(f::MSGCOUNT).GetAsInt());
                next = -table_->Field(f::ENDIDX).GetAsInt();
            }
        } else if (item->dbCount > 1) {
            SysWatch().Error(Tr("Cannot add message to message list. Message uses deprecated data base format."));
            return nullptr;
        }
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
    TMsgListItem& added = *items_.emplace_back(std::move(item));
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
    Post(MSG_MSGLIST_ITEMDELETED, item.state_ == TMessageState::msNew ? 1 : 0, &item);
    Unindex(item);
    std::erase_if(items_, [&item](const auto& held) { return held.get() == &item; });
    changed_ = true;
    SaveIfDueLocked(held);
}

void TMessageList::Clear() {
    const std::lock_guard lock(Mutex());
    Touch();
    items_.clear();
    searchTree_.clear();
    byRef_.clear();
    stacked_.clear();
}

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
    for (const auto& item : items_)
        if (item->gpid == gpid)
            return item.get();
    return nullptr;
}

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
    if (lastExpiryCheck_ == now.Date())
        return;
    lastExpiryCheck_ = now.Date();
    Touch();
    const DateTime limit = now.Date() - std::chrono::days(days);
    std::erase_if(items_, [&](const auto& item) {
        if (item->viewMode == TEDIViewMode::evmDBase || item->Action(TActionKind::source).when.Date() >= limit)
            return false;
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
        byRef_.erase({item->dbaseIdx, item->dbasePtr});
        item->dbaseIdx = newIndex;
        byRef_[{item->dbaseIdx, item->dbasePtr}] = item.get();
        for (const auto& child : item->children_)
            child->dbaseIdx = newIndex;
        changed_ = true;
    }
    if (changeQueue_)
        changeQueue_->PutMessage({MSG_MSGLIST_DBINDEXCHANGED, newIndex, 0, type_, {oldIndex, -1}});
}

void TMessageList::SetOnChangeQueue(MsgListChangeQueue queue) {
    const std::lock_guard lock(Mutex());
    changeQueue_ = std::move(queue);
}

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
    SaveIfDueLocked(held);
    if (updateCount_ == 0) {
        if (updateDB)
            UpdateDBLocked(held, item);
        Post(code, 0, &item);
        return;
    }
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

void TMessageList::Post(TMsgListEventCode code, int param, const TMsgListItem* item) {
    if (!changeQueue_)
        return;
    if (!item) {
        changeQueue_->PutMessage({code, param, 0, type_});
        return;
    }
    changeQueue_->PutMessage({code, param, item->gpid, type_, {item->dbaseIdx, item->dbasePtr}});
}

} // namespace qx5
