#pragma once

#include "foundation/db/db_error.h"
#include "foundation/db/db_head_master.h"

namespace qx5 {

enum class DBMode { Read, Write };

/// A cursor on a dBase table: one current record, held in memory. A cursor belongs to one thread at a time; any
/// number of them may be open on a table, and none holds a lock between calls.
///
///     TDataBase table(file, DBMode::Read);
///     for (bool more = table.GetFirstSet(); more; more = table.GetNextSet())
///         Use(table.GetStrField(0));
class TDataBase {
public:
    /// Writes a table without records and, if it has a memo field, its .dbt file. It never replaces a table.
    /// One that will hold passwords asks for `FileRights::OwnerOnly`.
    static void CreateTable(const Path& file, std::span<const TDataBaseField> fields,
                            int memoBlockSize = MemoFile::kDefaultBlockSize, FileRights rights = FileRights::Normal);

    /// Starts on a blank record. Throws when the table is missing or damaged.
    TDataBase(const Path& file, DBMode mode);
    virtual ~TDataBase() = default;
    TDataBase(const TDataBase&) = delete;
    TDataBase& operator=(const TDataBase&) = delete;

    const Path& GetFileName() const { return master_->GetFileName(); }
    DBHeadMaster& HeadMaster() const { return *master_; }

    /// The number of records, deleted ones included.
    RecNo GetSetCount() const;
    /// Grows with every change of the table, whoever makes it.
    std::int64_t GetEditCount() const;
    /// Whether the table has changed since this cursor last began a walk, or was opened.
    bool GetChanged() const;

    /// Walk the records that are not deleted. At the end they give false, and the current record stays.
    bool GetFirstSet();
    bool GetNextSet();
    /// Walk the records whose field, as `GetAsString` gives it, is exactly `value`. An unknown field throws.
    std::optional<RecNo> FindFirstSet(std::string_view fieldName, AnsiView value);
    std::optional<RecNo> FindFirstSet(RecordSearch search);
    std::optional<RecNo> FindNextSet();

    /// Makes a record current, even a deleted one. Throws when there is none of that number.
    void LoadSet(RecNo number);
    /// Starts a blank record, which `SaveSet` appends.
    void NewSet();
    /// Writes the fields that were set, durably. What other cursors have written to the other fields stays.
    void SaveSet();

    /// The number of the current record; 0 until a new one is saved.
    RecNo GetRecNo() const { return number_; }
    bool GetDeleted() const { return deleted_; }
    /// Takes effect with `SaveSet`.
    void SetDeleted(bool deleted);

    /// A field object lives as long as the cursor and always shows the current record. Indexes count from 0.
    std::size_t GetFieldCount() const { return fields_.size(); }
    TDBField& GetField(std::size_t index);
    const TDBField& GetField(std::size_t index) const;
    /// Null when no field has exactly this name.
    TDBField* GetFieldByName(std::string_view name);
    const TDBField* GetFieldByName(std::string_view name) const;
    /// Throws when no field has exactly this name.
    TDBField& Field(std::string_view name);
    const TDBField& Field(std::string_view name) const;

    AnsiString GetStrField(std::size_t index) const { return GetField(index).GetAsString(); }
    std::int64_t GetIntField(std::size_t index) const { return GetField(index).GetAsInt(); }
    bool GetBoolField(std::size_t index) const { return GetField(index).GetAsBool(); }
    void SetStrField(std::size_t index, AnsiView value) { GetField(index).SetAsString(value); }
    void SetIntField(std::size_t index, std::int64_t value) { GetField(index).SetAsInt(value); }
    void SetBoolField(std::size_t index, bool value) { GetField(index).SetAsBool(value); }
    /// Sets or clears `bits` of a numeric field of flags, and keeps the others.
    void SetIntFieldBits(std::size_t index, std::int64_t bits, bool on) {
        const std::int64_t value = GetIntField(index);
        SetIntField(index, on ? value | bits : value & ~bits);
    }

    /// Adds a field, blank in every record, unless the table has one of that name. A reading cursor may do so too,
    /// since whoever opens an older table first brings it up to date.
    void ExtendDataBase(const TDataBaseField& field);
    void RenameField(std::string_view oldName, const std::string& newName);

protected:
    /// Called when another record has become current, or the current one was read again.
    virtual void OnRecordLoaded() {}

    /// Whether the table has changed, other than through this cursor, since the current record was read.
    bool IsRecordStale() const;
    /// Restricts `GetFirstSet` and `GetNextSet`.
    void SetWalk(RecordSearch walk) { walk_ = std::move(walk); }

private:
    bool MoveToNext(RecNo after, const RecordSearch& search);
    void Adopt(TableRecord record);
    void AdoptLayout(const std::shared_ptr<const TableLayout>& layout);
    void CheckWritable() const;

    std::shared_ptr<DBHeadMaster> master_;
    DBMode mode_;
    std::deque<TDBField> fields_;
    RecNo number_ = 0;
    bool deleted_ = false;
    bool deletedModified_ = false;
    std::int64_t recordEditCount_ = 0;
    std::int64_t walkEditCount_ = 0;
    RecordSearch walk_;
    std::optional<RecordSearch> search_;
};

} // namespace qx5
