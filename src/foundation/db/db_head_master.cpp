/*
 * Runs every operation on one table under a lock and keeps its edit count and indexes in step with
 * the file. A call that touches the table first builds an `Access`, which takes the mutex, then
 * the file lock, and brings `store_` up to date. Only then may `store_`, `editCount_` and
 * `queries_` be used; `MakeRecord` and `Query` rely on their caller for this. The mutex is not
 * recursive, so a callback that calls back into the same object would deadlock.
 */
#include "foundation/db/db_head_master.h"

#include "foundation/db/db_error.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

using LockMode = SharedFile::LockMode;

DBHeadMaster::BackupWriter CopyInto(const Path& folder) {
    // The folder is captured by value, because the writer outlives the reference it was built
    // from.
    return [folder](const Path& file) { CopyFileReplacing(file, folder / file.filename()); };
}

} // namespace

/// Holds the table against other threads and processes, with `store_` up to date.
class DBHeadMaster::Access {
public:
    Access(DBHeadMaster& master, LockMode mode) : threads_(master.mutex_) {
        std::optional<TableStore>& store = master.store_;
        // While this waits for the lock, another process may put a new file in the table's place.
        // The lock then belongs to a file that is no longer at the path, so both are dropped and
        // the table is opened again.
        for (;;) {
            if (!store)
                store.emplace(master.file_);
            processes_.emplace(store->File(), mode);
            if (store->File().IsStillAtPath())
                break;
            // The lock was taken on the store's file, so it has to go before the store does.
            processes_.reset();
            store.reset();
        }
        if (store->Refresh())
            ++master.editCount_;
    }

private:
    // Members are destroyed in reverse order, so the file lock is released while the mutex is
    // still held.
    std::lock_guard<std::mutex> threads_;
    std::optional<SharedFile::Lock> processes_;
};

DBHeadMaster::DBHeadMaster(Path file) : file_(std::move(file)) {
    // Opening the table here makes a missing or damaged one fail at construction instead of at
    // first use.
    GetState();
}

DBHeadMaster::~DBHeadMaster() {
    if (queries_.empty())
        return;
    try {
        // The writer does nothing; what counts is that `BackupQuery` calls `Save` on each index
        // before handing over its file. Exceptions are caught because one leaving a destructor
        // ends the program.
        BackupQuery([](const Path&) {});
    } catch (const std::exception&) {
        // Only time is lost: an index without its cache file is built again.
    }
}

TableState DBHeadMaster::GetState() {
    const Access access(*this, LockMode::Read);
    // All three values are read under one lock and so describe the same moment.
    return {store_->Layout(), store_->Count(), editCount_};
}

TableRecord DBHeadMaster::Load(RecNo number) {
    const Access access(*this, LockMode::Read);
    return MakeRecord(number, store_->Read(number));
}

void DBHeadMaster::LoadRange(RecNo first, RecNo last, const RangeVisitor& visit) {
    const Access access(*this, LockMode::Read);
    // `Scan` begins behind the number it is given, so a walk from 5 passes 4, and a `first` below
    // 1 passes 0. Its callback stops on true, the reverse of `visit`.
    store_->Scan(std::max<RecNo>(first, 1) - 1, [&](RecNo number, BytesView record) {
        if (number > last)
            return true;
        const auto readField = [&](std::size_t index) { return store_->Field(record, index); };
        return !visit(number, readField);
    });
}

std::optional<TableRecord> DBHeadMaster::FindNext(RecNo after, const RecordSearch& search) {
    const Access access(*this, LockMode::Read);
    std::optional<TableRecord> found;
    const auto visit = [&](RecNo number, BytesView record) {
        const auto readField = [&](std::size_t index) { return store_->Field(record, index); };
        // Deleted records are ruled out first, so the test sees only live ones.
        if (!TableStore::IsDeleted(record) && (!search.test || search.test(readField)))
            found = MakeRecord(number, record);
        return found.has_value();
    };

    for (const RecordSearch::Hint& hint : search.hints) {
        for (TCachedQueryMaster& query : queries_) {
            // An index over more characters than the hint fixes would spread the matches over
            // several keys, so it is passed over. A narrower one can list too many records, which
            // `visit` sorts out by running the test on each.
            if (query.Field() != hint.field || query.Window() > hint.window)
                continue;
            query.Update(*store_);
            auto number = query.Next(hint.text, after);
            while (number && !visit(*number, store_->Read(*number)))
                number = query.Next(hint.text, *number);
            // An empty result is final here: the index was brought up to date, so no scan follows.
            return found;
        }
    }
    store_->Scan(after, visit);
    return found;
}

DBHeadMaster::Saved DBHeadMaster::Save(RecNo number, const std::deque<TDBField>& fields, std::optional<bool> deleted) {
    const Access access(*this, LockMode::Write);
    // The stamp and the old bytes must be taken before the write, as the indexes need the state it
    // replaces.
    const TableStamp before = store_->Stamp();
    const Bytes oldRecord = number == 0 ? Bytes() : store_->Read(number);
    if (number == 0)
        number = store_->Count() + 1;
    const Bytes newRecord = store_->Write(number, fields, deleted);
    ++editCount_;
    for (TCachedQueryMaster& query : queries_)
        query.RecordWritten(*store_, before, number, oldRecord, newRecord);
    return {number, editCount_};
}

void DBHeadMaster::AddField(const TDataBaseField& field) {
    const Access access(*this, LockMode::Write);
    // The name is looked up under the write lock, so of two callers adding the same field the
    // second finds it present.
    if (!store_->Layout()->Find(field.name))
        store_->ReplaceWithExtended(field);
}

void DBHeadMaster::RenameField(std::string_view oldName, const std::string& newName) {
    const Access access(*this, LockMode::Write);
    const auto index = store_->Layout()->Find(oldName);
    if (!index)
        ThrowFieldNotFound(oldName);
    store_->RenameField(*index, newName);
    ++editCount_;
}

void DBHeadMaster::ClearDatabase() {
    const Access access(*this, LockMode::Write);
    // The indexes are not told here; `FindNext` and `QueryValues` update them before reading.
    store_->Clear();
    ++editCount_;
}

void DBHeadMaster::NeedsQuery(std::size_t field, std::size_t window) {
    const Access access(*this, LockMode::Read);
    // This only registers the index; `Update` is left to the first call that reads it. A read lock
    // is enough, since the mutex guards `queries_`.
    Query(field, window);
}

std::vector<AnsiString> DBHeadMaster::QueryValues(std::size_t field, std::size_t window) {
    const Access access(*this, LockMode::Read);
    TCachedQueryMaster& query = Query(field, window);
    query.Update(*store_);
    return query.Keys();
}

void DBHeadMaster::BackupDataBase(const BackupWriter& write) {
    const Access access(*this, LockMode::Read);
    write(file_);
    if (store_->Layout()->HasMemos())
        write(store_->MemoPath());
}

void DBHeadMaster::BackupDataBase(const Path& folder) {
    // No `Access` is built here, because the overload called takes the lock itself.
    BackupDataBase(CopyInto(folder));
}

void DBHeadMaster::BackupDataBase(Sink& target) {
    const Access access(*this, LockMode::Read);
    TFileStreamEx source(file_);
    CopyStream(source, target);
}

void DBHeadMaster::BackupQuery(const BackupWriter& write) {
    const Access access(*this, LockMode::Read);
    for (TCachedQueryMaster& query : queries_)
        write(query.Save(*store_));
}

void DBHeadMaster::BackupQuery(const Path& folder) {
    BackupQuery(CopyInto(folder));
}

TableRecord DBHeadMaster::MakeRecord(RecNo number, BytesView record) {
    TableRecord result{.number = number, .deleted = TableStore::IsDeleted(record), .editCount = editCount_};
    const std::size_t count = store_->Layout()->Fields().size();
    result.fields.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
        result.fields.push_back(store_->Field(record, index));
    return result;
}

TCachedQueryMaster& DBHeadMaster::Query(std::size_t field, std::size_t window) {
    // The window must match exactly here, unlike in `FindNext`. Entries are only added, and a
    // deque keeps references to its elements valid when it grows at the end.
    const auto known = std::ranges::find_if(
        queries_, [&](const TCachedQueryMaster& query) { return query.Field() == field && query.Window() == window; });
    return known != queries_.end() ? *known : queries_.emplace_back(field, window);
}

void ThrowFieldNotFound(std::string_view name) {
    throw EDataBaseError(Format(TrCommon("Field \"%s\" not found"), name));
}

} // namespace qx5
