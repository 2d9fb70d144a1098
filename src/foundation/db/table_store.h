#pragma once

#include "foundation/db/db_field.h"
#include "foundation/db/memo_file.h"
#include "platform/shared_file.h"

#include <deque>
#include <functional>

namespace qx5 {

/// Tells one state of a table file from another.
struct TableStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::uint32_t generation = 0; ///< counted up in the header by each write, as file times are too coarse

    bool operator==(const TableStamp&) const = default;
};

/// The files of one table. It knows their format, and writes in an order that leaves the old state whole when a
/// write fails. `DBHeadMaster` serialises the calls.
class TableStore {
public:
    /// Gives whether to stop at this record.
    using Visitor = std::function<bool(RecNo, BytesView record)>;

    /// Writes a table without records, and its memo file.
    static void Create(const Path& file, const TableLayout& layout, int memoBlockSize, FileRights rights);

    /// Throws when `layout` has no such field in that place: another table has taken the place of `file`.
    static void CheckFits(const TDBField& field, const TableLayout& layout, const Path& file);

    /// Opens the table; `Refresh` reads it.
    explicit TableStore(const Path& file) : file_(file) {}

    SharedFile& File() { return file_; }
    Path MemoPath() const;

    /// Reads the header again when somebody else has written, and gives whether so.
    bool Refresh();

    const TableStamp& Stamp() const { return *stamp_; }
    const std::shared_ptr<const TableLayout>& Layout() const { return layout_; }
    RecNo Count() const { return count_; }

    Bytes Read(RecNo number) const;
    /// Visits the records behind `after`, the deleted ones too.
    void Scan(RecNo after, const Visitor& visit) const;
    static bool IsDeleted(BytesView record);
    /// A field of `record`, with its memo text.
    TDBField Field(BytesView record, std::size_t index);

    /// Writes the modified `fields` over a record, or appends one when `number` follows the last. Gives the record.
    Bytes Write(RecNo number, const std::deque<TDBField>& fields, std::optional<bool> deleted);
    void RenameField(std::size_t index, const std::string& name);
    /// Puts a new file with one more field in the place of this one, which is stale from then on.
    void ReplaceWithExtended(const TDataBaseField& field);
    void Clear();

private:
    TableStamp ReadStamp(BytesView prefix) const;
    std::int64_t PositionOf(RecNo number) const;
    MemoFile& Memos();
    MemoFile& MemosForWriting();
    std::optional<MemoFile::Block> MemoBlock(BytesView record, std::size_t index) const;
    Bytes WriteMemo(BytesView text);
    void Append(const Bytes& record);
    void Overwrite(RecNo number, BytesView record);
    void WriteCounts(RecNo count);
    void Commit();
    [[noreturn]] void Damaged() const;

    SharedFile file_;
    std::optional<TableStamp> stamp_; ///< none while the file has to be read again
    std::shared_ptr<const TableLayout> layout_;
    RecNo count_ = 0;
    std::uint32_t generation_ = 0;
    std::optional<MemoFile> memos_;
    bool memoUseKnown_ = false;
};

} // namespace qx5
