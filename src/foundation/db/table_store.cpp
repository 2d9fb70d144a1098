/*
 * Reads and writes the records of a table file and its memo file, on the assumption that the file
 * can change between calls. Refresh compares the file's size, modification time and generation
 * number with the last stamp and reloads layout and count if they differ; the other methods rely
 * on that state, so it has to come first. A write in place clears the stamp, raises the generation
 * in the header, writes its data and ends in Commit, which takes a new stamp. Adding a field
 * writes a whole new copy instead.
 */
#include "foundation/db/table_store.h"

#include "foundation/db/db_error.h"
#include "foundation/little_endian.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr std::size_t kDateAt = 1;
constexpr std::size_t kCountAt = 4;
constexpr std::size_t kGenerationAt = 16; // reserved by dBase for multi-user operation
constexpr char kDeletedMark = '*';
constexpr char kEndMark = 0x1A;

/// Fills in what each write changes.
void PutCounts(Bytes& header, RecNo count, std::uint32_t generation) {
    const DateTimeParts today = Now().Parts();
    // The year is kept in one byte as its distance from 1900, so 2024 becomes 124.
    header[kDateAt] = static_cast<char>(today.year - 1900);
    header[kDateAt + 1] = static_cast<char>(today.month);
    header[kDateAt + 2] = static_cast<char>(today.day);
    PutLittleEndian(header, kCountAt, static_cast<std::uint32_t>(count));
    PutLittleEndian(header, kGenerationAt, generation);
}

Path MemoPathOf(Path table) {
    return ResolveCaseBlind(table.replace_extension(".dbt"));
}

} // namespace

void TableStore::Create(const Path& file, const TableLayout& layout, int memoBlockSize, FileRights rights) {
    // The memo file comes first: a table that exists is complete.
    if (layout.HasMemos())
        MemoFile::Create(MemoPathOf(file), memoBlockSize, rights);
    Bytes header = layout.Serialize();
    PutCounts(header, 0, 0);
    WriteFileDurably(file, header + kEndMark, rights);
}

void TableStore::CheckFits(const TDBField& field, const TableLayout& layout, const Path& file) {
    // Names and decimals are not compared, so a field read before a rename still fits. Type and
    // width must agree, because Write puts the cell at the offset of the present layout.
    const std::size_t index = field.GetIndex();
    if (index >= layout.Fields().size() || field.Definition().type != layout.Fields()[index].type ||
        field.Definition().width != layout.Fields()[index].width)
        throw EDataBaseError(Format(TrCommon("The fields of table \"%s\" have changed."), file));
}

Path TableStore::MemoPath() const {
    return MemoPathOf(file_.FileName());
}

bool TableStore::Refresh() {
    const Bytes prefix = file_.BytesAt(0, TableLayout::kPrefixSize);
    if (prefix.size() < TableLayout::kPrefixSize)
        Damaged();
    const TableStamp stamp = ReadStamp(prefix);
    if (stamp == stamp_)
        return false;

    // Cleared first, so that after a throw below the next call reads everything again instead of
    // relying on a half-loaded state.
    stamp_.reset();
    memos_.reset();
    memoUseKnown_ = false;
    auto layout = TableLayout::Parse(file_.BytesAt(0, TableLayout::HeaderSizeOf(prefix)));
    if (!layout)
        Damaged();
    // A new object, not a change to the old one, which stays intact for whoever still shares it.
    layout_ = std::make_shared<TableLayout>(std::move(*layout));
    count_ = GetLittleEndian<std::uint32_t>(prefix, kCountAt);
    // The position after the last record is the least size the file may have. With a header of 97
    // bytes, records of 16 and a count of 3 that is 97 + 3 * 16 = 145. The end mark is not
    // required.
    if (PositionOf(count_ + 1) > stamp.size)
        Damaged();
    generation_ = stamp.generation;
    stamp_ = stamp;
    return true;
}

Bytes TableStore::Read(RecNo number) const {
    if (number < 1 || number > count_)
        throw EDataBaseError(Format(TrCommon("Table \"%s\" has no record %d."), file_.FileName(), number));
    Bytes record = file_.BytesAt(PositionOf(number), layout_->RecordSize());
    if (record.size() < layout_->RecordSize())
        Damaged();
    return record;
}

// Visits deleted records too. The visitor stops the walk by returning true, and the view it gets
// is good only during the visit.
void TableStore::Scan(RecNo after, const Visitor& visit) const {
    const std::size_t size = layout_->RecordSize();
    const RecNo largestBatch = kStreamBlockSize / size;
    // Batches grow, since a walk wants one record and a search may want them all.
    for (RecNo batch = 1; after < count_; batch = std::min(batch * 2, largestBatch)) {
        const std::size_t wanted = std::min(batch, count_ - after) * size;
        const Bytes records = file_.BytesAt(PositionOf(after + 1), wanted);
        if (records.size() < wanted)
            Damaged();
        for (std::size_t start = 0; start < wanted; start += size) {
            if (visit(++after, BytesView(records).substr(start, size)))
                return;
        }
    }
}

bool TableStore::IsDeleted(BytesView record) {
    return record.front() == kDeletedMark;
}

TDBField TableStore::Field(BytesView record, std::size_t index) {
    const BytesView cell = layout_->Cell(record, index);
    TDBField field(layout_, index);
    if (field.Definition().type != FieldType::Memo) {
        field.stored_ = cell;
        return field;
    }
    // A memo that cannot be read becomes a fault of this field instead of an exception, so the
    // rest of the record remains readable.
    try {
        const auto block = MemoBlock(record, index);
        if (!block)
            Damaged();
        if (*block > 0)
            field.stored_ = Memos().Read(*block);
    } catch (const Exception& error) {
        field.fault_ = error.what();
    }
    return field;
}

Bytes TableStore::Write(RecNo number, const std::deque<TDBField>& fields, std::optional<bool> deleted) {
    // The number after the last one appends a blank record. Read throws for others outside the
    // table.
    const bool isNew = number == count_ + 1;
    Bytes record = isNew ? Bytes(layout_->RecordSize(), ' ') : Read(number);
    if (deleted)
        record[0] = *deleted ? kDeletedMark : ' ';

    for (const TDBField& field : fields)
        CheckFits(field, *layout_, file_.FileName());

    // The checks are done and the files may change from here on, so a failure must force a fresh
    // start in Refresh.
    stamp_.reset();
    std::vector<MemoFile::Block> replaced;
    for (const TDBField& field : fields) {
        if (!field.IsModified())
            continue;
        Bytes cell = field.Stored();
        if (field.Definition().type == FieldType::Memo) {
            // The old block number is still in the record here; the replacement below overwrites
            // it.
            replaced.push_back(MemoBlock(record, field.GetIndex()).value_or(0));
            cell = WriteMemo(cell);
        }
        record.replace(layout_->Offset(field.GetIndex()), cell.size(), cell);
    }
    if (isNew)
        Append(record);
    else
        Overwrite(number, record);
    Commit();
    // Old blocks are freed only after the commit, because until then the record on disk may still
    // point to them. If the use of blocks is not known yet, a later scan will not find them in any
    // record.
    if (memoUseKnown_) {
        for (const MemoFile::Block block : replaced)
            memos_->MarkFree(block);
    }
    return record;
}

void TableStore::RenameField(std::size_t index, const std::string& name) {
    auto renamed = std::make_shared<TableLayout>(layout_->Renamed(index, name));
    stamp_.reset();
    WriteCounts(count_);
    // Only the descriptors are taken from Serialize, whose prefix lacks the date, count and
    // generation that WriteCounts has just written. The header keeps its size, so no record moves.
    file_.WriteAt(TableLayout::kPrefixSize, renamed->Serialize().substr(TableLayout::kPrefixSize));
    layout_ = std::move(renamed);
    Commit();
}

void TableStore::ReplaceWithExtended(const TDataBaseField& field) {
    const TableLayout extended = layout_->With(field);
    if (extended.HasMemos() && !layout_->HasMemos()) {
        MemoFile::Create(MemoPath(), MemoFile::kDefaultBlockSize, FileRights::Normal);
        std::filesystem::permissions(MemoPath(), std::filesystem::status(file_.FileName()).permissions());
    }

    DurableFile copy(file_.FileName());
    Bytes pending = extended.Serialize();
    PutCounts(pending, count_, generation_ + 1);
    Scan(0, [&](RecNo, BytesView record) {
        // The new field comes last, so blanks at the end of each record are enough. Deleted
        // records are copied as well, since a record's number is its place.
        pending.append(record).append(extended.RecordSize() - record.size(), ' ');
        if (pending.size() >= kStreamBlockSize)
            copy.Write(std::exchange(pending, {}));
        return false;
    });
    copy.Write(pending + kEndMark);
    copy.Commit();
}

void TableStore::Clear() {
    stamp_.reset();
    WriteCounts(0);
    // The count of 0 must be on disk before the file shrinks. An old count over a shorter file
    // would make Refresh report damage.
    file_.Sync();
    file_.WriteAt(PositionOf(1), {&kEndMark, 1});
    file_.SetSize(PositionOf(1) + 1);
    if (layout_->HasMemos())
        Memos().Clear();
    Commit();
}

TableStamp TableStore::ReadStamp(BytesView prefix) const {
    const SharedFile::FileState state = file_.State();
    return {state.size, state.modified, GetLittleEndian<std::uint32_t>(prefix, kGenerationAt)};
}

std::int64_t TableStore::PositionOf(RecNo number) const {
    return layout_->HeaderSize() + (number - 1) * layout_->RecordSize();
}

MemoFile& TableStore::Memos() {
    if (!memos_)
        memos_.emplace(MemoPath(), layout_->HasDBase3Memos());
    return *memos_;
}

MemoFile& TableStore::MemosForWriting() {
    MemoFile& memos = Memos();
    if (memoUseKnown_)
        return memos;
    // Goes by the records on disk, deleted ones and the one about to be overwritten included, so
    // their blocks count as used.
    Scan(0, [&](RecNo, BytesView record) {
        for (std::size_t index = 0; index < layout_->Fields().size(); ++index) {
            if (layout_->Fields()[index].type != FieldType::Memo)
                continue;
            // An unreadable block number is an empty optional, which compares as less than 0 and
            // is passed over.
            if (const auto block = MemoBlock(record, index); block > 0)
                memos.MarkUsed(*block);
        }
        return false;
    });
    // Set only after a complete scan; if one throws, the next write scans again.
    memoUseKnown_ = true;
    return memos;
}

/// 0 for no memo; none when the field does not hold a block number.
std::optional<MemoFile::Block> TableStore::MemoBlock(BytesView record, std::size_t index) const {
    const Bytes digits = Trim(layout_->Cell(record, index));
    MemoFile::Block block = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        block = block * 10 + (digit - '0');
    }
    return block;
}

/// Gives what the record holds in the text's place.
Bytes TableStore::WriteMemo(BytesView text) {
    // Both forms fill the ten characters of a memo field: block 42 becomes eight blanks and "42".
    return text.empty() ? Format("%10s", "") : Format("%10d", MemosForWriting().Write(text));
}

void TableStore::Append(const Bytes& record) {
    // Readers go by the count in the header, which grows only when the record is on disk.
    const std::int64_t end = PositionOf(count_ + 1);
    try {
        // The record begins where the old end mark stands and brings a new mark behind it.
        file_.WriteAt(end, record + kEndMark);
        file_.Sync();
    } catch (const EOSError&) {
        // For programs that go by the end mark. Without room for the mark, the end of the file serves as well.
        file_.SetSize(end);
        file_.WriteAt(end, {&kEndMark, 1});
        throw;
    }
    WriteCounts(count_ + 1);
}

void TableStore::Overwrite(RecNo number, BytesView record) {
    // The generation goes up before the record changes, so a write that stops in between is still
    // noticed. The size of the file gives no sign, as an overwrite leaves it the same.
    WriteCounts(count_);
    file_.WriteAt(PositionOf(number), record);
}

void TableStore::WriteCounts(RecNo count) {
    // Read afresh, so that the bytes which PutCounts does not set go back unchanged.
    Bytes prefix = file_.BytesAt(0, TableLayout::kPrefixSize);
    if (prefix.size() < TableLayout::kPrefixSize)
        Damaged();
    PutCounts(prefix, count, ++generation_);
    file_.WriteAt(0, prefix);
    count_ = count;
}

/// Ends a write. One that never gets here leaves no stamp, so the next `Refresh` starts from what is on disk.
void TableStore::Commit() {
    file_.Sync();
    // Taken after the sync, so that the stamp covers this object's own write. Otherwise the next
    // Refresh would take it for a foreign change and forget which memo blocks are in use.
    const SharedFile::FileState state = file_.State();
    stamp_ = {state.size, state.modified, generation_};
}

void TableStore::Damaged() const {
    throw EDataBaseDamaged(file_.FileName(),
                           Format(TrCommon("Table \"%s\" is damaged or not a dBase table."), file_.FileName()));
}

} // namespace qx5
