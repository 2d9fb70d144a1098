/*
 * Turns archive records into list entries and writes the entries' action states back. Everything
 * goes through one open table with one current record: Select opens the table and moves to a
 * record, and ReadFields and WriteFields then work on whatever record is current, so Select must
 * have succeeded just before them. ReadEntry follows the links from an interchange's record to
 * those of its messages; WriteStates goes over the same records by the numbers kept in the
 * entries.
 */
#include "ediprocessing/msg_list_records.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"
#include "platform/files.h"
#include "platform/format.h"

#include <set>

namespace qx5 {
namespace {

namespace f = msglog;

struct ActionFields {
    std::string_view state, when, extra;
};

// Indexed by TActionKind, so the rows must keep the order of its values. An empty name marks a
// part that is not stored: the source has no state, the print no text.
constexpr ActionFields kActionFields[] = {
    {{}, f::SRCDATE, f::SRCEXTRA},          {f::PRNSTATE, f::PRNWHEN, {}},
    {f::SNDSTATE, f::SNDWHEN, f::SNDEXTRA}, {f::XRPSTATE, f::XRPWHEN, f::XRPEXTRA},
    {f::EXPSTATE, f::EXPWHEN, f::EXPEXTRA},
};

std::string Text(const TDataBase& table, std::string_view name) {
    // A column that the table lacks reads as an empty text, where `Field` is used for columns that
    // must be there.
    const TDBField* field = table.GetFieldByName(name);
    return field ? std::string(AsBytes(field->GetAsString())) : std::string();
}

} // namespace

bool MsgListRecords::Select(const ArchiveLockHeld& held, int dbIndex, RecNo record) {
    if (dbIndex != dbIndex_)
        Release(held);
    if (!table_) {
        const Path file = archive_.TableFile(dbIndex);
        if (!FileExists(file))
            return false;
        // The index is noted after the table has opened. If opening throws, `table_` stays null
        // and the next call tries again.
        table_ = std::make_unique<TDataBase>(file, DBMode::Write);
        dbIndex_ = dbIndex;
    }
    // Record numbers start at 1, so the default `dbasePtr` of -1 is refused here.
    if (record < 1 || table_->GetSetCount() < record)
        return false;
    table_->LoadSet(record);
    return !table_->GetDeleted();
}

void MsgListRecords::Release(const ArchiveLockHeld& /*held*/) {
    table_.reset();
    dbIndex_ = -1;
}

std::unique_ptr<TMsgListItem> MsgListRecords::ReadEntry(const ArchiveLockHeld& held, int dbIndex, RecNo record,
                                                        TEDIViewMode viewMode) {
    if (!Select(held, dbIndex, record))
        return nullptr;
    auto item = std::make_unique<TMsgListItem>();
    item->dbaseIdx = dbIndex;
    item->dbasePtr = record;
    item->viewMode = viewMode;
    ReadFields(*item);
    // The links of the chain are negative numbers in columns that mean something else in a
    // top-level record. For an entry at record 10 with RECEIVER "11", record 11 has STARTIDX -10
    // to name its parent, its index negated in MSGCOUNT, and ENDIDX -12 to name the next child;
    // ENDIDX 0 ends the chain. The first link is copied before Select moves the table to another
    // record.
    if (const std::string first = Text(*table_, f::RECEIVER); !first.empty()) {
        std::set<RecNo> seen{record};
        // `seen` ends a chain that leads back to a record already read. A broken link ends the
        // loop too, and the children found until then are kept.
        for (RecNo next = StrToInt64Def(first, 0); next > 0 && seen.insert(next).second;) {
            if (!Select(held, dbIndex, next) || table_->Field(f::STARTIDX).GetAsInt() != -record)
                break;
            TMsgListItem& child = item->AddMsg();
            child.dbaseIdx = dbIndex;
            child.dbasePtr = next;
            ReadFields(child);
            child.index = static_cast<int>(-table_->Field(f::MSGCOUNT).GetAsInt());
            next = -table_->Field(f::ENDIDX).GetAsInt();
        }
    } else if (item->dbCount > 1) {
        SysWatch().Error(Tr("Cannot add message to message list. Message uses deprecated data base format."));
        return nullptr;
    }
    return item;
}

void MsgListRecords::ReadFields(TMsgListItem& item) const {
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
    // Cleared first, so that a table without the GPID or SRCDATE column leaves all actions at
    // their defaults.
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

void MsgListRecords::WriteFields(const TMsgListItem& item) {
    TDataBase& table = *table_;
    for (std::size_t kind = 0; kind < std::size(kActionFields); ++kind) {
        const ActionFields& fields = kActionFields[kind];
        const TActionState& action = item.Action(static_cast<TActionKind>(kind));
        if (!fields.state.empty())
            table.Field(fields.state).SetAsInt(action.state);
        table.Field(fields.when).SetAsDateTime(action.when);
        if (!fields.extra.empty())
            table.Field(fields.extra).SetAsString(ToAnsi(action.extra));
    }
    table.SaveSet();
}

void MsgListRecords::WriteStates(const ArchiveLockHeld& held, const TMsgListItem& item) {
    try {
        // Tables without the SRCDATE column are left unwritten, matching ReadFields, which takes
        // no actions from them.
        if (!Select(held, item.dbaseIdx, item.dbasePtr) || !table_->GetFieldByName(f::SRCDATE))
            return;
        WriteFields(item);
        // Each child has a record of its own, so the table is moved before each write; a child
        // whose record is missing or deleted is passed over. If a write throws, the remaining
        // children are not written.
        for (int i = 0; i < item.GetChildCount(); ++i)
            if (const TMsgListItem& child = item.GetMsgs(i); Select(held, child.dbaseIdx, child.dbasePtr))
                WriteFields(child);
    } catch (const std::exception& error) {
        LogFault(error,
                 Format(Tr("Error writing the state of an archive entry: [%s] %s"), GradeTag(error), error.what()));
    }
}

} // namespace qx5
