#pragma once

#include "foundation/db/cached_query_master.h"
#include "foundation/db/table_store.h"

#include <mutex>

namespace qx5 {

/// A table at one moment.
struct TableState {
    std::shared_ptr<const TableLayout> layout;
    RecNo count = 0;
    std::int64_t editCount = 0;
};

/// A record as it was read, memo texts included.
struct TableRecord {
    RecNo number = 0;
    bool deleted = false;
    std::vector<TDBField> fields;
    std::int64_t editCount = 0;
};

/// Which records a walk visits. Deleted ones never count.
struct RecordSearch {
    /// Reads a field of the record under test.
    using FieldReader = std::function<TDBField(std::size_t index)>;

    /// Says that the first `window` characters of a field are `text` in every record that passes the test,
    /// which lets an index stand in for a scan.
    struct Hint {
        std::size_t field;
        std::size_t window;
        AnsiString text;
    };

    /// None passes every record. It runs under the table's lock and so must not use the table.
    std::function<bool(const FieldReader&)> test;
    std::vector<Hint> hints;
};

/// What all cursors on one table share: its files, its lock, its edit count and its indexes. Any thread may call
/// it. Each call also locks the file against other processes and notices what they have written.
class DBHeadMaster {
public:
    /// Takes a file into a backup. It runs under the table's lock and must have read the file when it returns.
    using BackupWriter = std::function<void(const Path& file)>;

    /// Throws when the table is missing or damaged.
    explicit DBHeadMaster(Path file);
    ~DBHeadMaster();

    const Path& GetFileName() const { return file_; }
    TableState GetState();

    TableRecord Load(RecNo number);
    using RangeVisitor = std::function<bool(RecNo number, const RecordSearch::FieldReader& field)>;
    /// Visits the records from `first` to `last` that exist, deleted ones too, in order and under one lock, reading
    /// them in blocks; stops when `visit` returns false. It runs under the table's lock and so must not use the table.
    void LoadRange(RecNo first, RecNo last, const RangeVisitor& visit);
    std::optional<TableRecord> FindNext(RecNo after, const RecordSearch& search);

    struct Saved {
        RecNo number;
        std::int64_t editCount;
    };
    /// Writes the modified `fields` of a record, durably; number 0 appends one.
    Saved Save(RecNo number, const std::deque<TDBField>& fields, std::optional<bool> deleted);

    /// Nothing happens when the table has a field of that name.
    void AddField(const TDataBaseField& field);
    void RenameField(std::string_view oldName, const std::string& newName);
    /// Removes all records.
    void ClearDatabase();

    /// Keeps an index over the first `window` characters of a field from now on.
    void NeedsQuery(std::size_t field, std::size_t window);
    /// The distinct values of that index, ascending.
    std::vector<AnsiString> QueryValues(std::size_t field, std::size_t window);

    /// Hands over the table and its memo file, both of the same moment.
    void BackupDataBase(const BackupWriter& write);
    /// Copies them into a folder that exists.
    void BackupDataBase(const Path& folder);
    /// Writes the bytes of the table file alone.
    void BackupDataBase(Sink& target);
    /// The same for the cache files of the indexes in use.
    void BackupQuery(const BackupWriter& write);
    void BackupQuery(const Path& folder);

private:
    class Access;

    TableRecord MakeRecord(RecNo number, BytesView record);
    TCachedQueryMaster& Query(std::size_t field, std::size_t window);

    const Path file_;
    std::mutex mutex_;
    std::optional<TableStore> store_;
    std::int64_t editCount_ = 0;
    std::deque<TCachedQueryMaster> queries_;
};

/// Throws the `EDataBaseError` for a name that no field of a table has.
[[noreturn]] void ThrowFieldNotFound(std::string_view name);

} // namespace qx5
