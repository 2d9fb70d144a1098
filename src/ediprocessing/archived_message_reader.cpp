/*
 * Fetches archived data by record number: the table gives start and length, directly or through a
 * parent record, and the data file gives the bytes. `GetMessageFromDB` does this for one record
 * under a single taking of the lock. `ReadMessages` sorts the requests, lets `ReadBatch` copy a
 * bounded batch into memory under the lock, and cuts out and hands over the messages after the
 * lock is released. A non-negative message index selects one message of the data; a negative one
 * means the whole.
 */
#include "ediprocessing/archived_message_reader.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "edi/messages/message_container.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

#include <numeric>

namespace qx5 {
namespace {

namespace f = msglog;

/// The one message of an interchange's data, which `whole` holds from 0; none, with an error in the log, when it
/// cannot be cut out.
std::optional<Bytes> CutMessage(Stream& whole, int msgIndex) {
    // `msgIndex` counts from 0 and must not be negative; the log counts from 1. The message is
    // copied out, since the container lives only as long as this call.
    TMessageContainer container;
    if (!container.LoadFromStream(whole) || msgIndex >= container.GetCount()) {
        SysWatch().Error(Format(Tr("Message %d could not be cut out of the archived data."), msgIndex + 1));
        return std::nullopt;
    }
    container.SetMsgPointer(msgIndex);
    MemoryStream one;
    CopyStream(*container.GetMsgStream(), one);
    return one.Data();
}

void ReadFailed(const std::exception& error) {
    LogFault(error, Format(Tr("Error reading the message archive: [%s] %s"), GradeTag(error), error.what()));
}

/// Where a record's data lies in the data file, as its fields say; a negative start names the parent record.
struct DataPointers {
    // A start of -17 means that the data is that of record 17.
    std::int64_t offset;
    std::int64_t length;
};

/// Reads a data file forward in large pieces, since the messages of a search mostly follow one another.
class ReadAhead {
public:
    // The file is only referred to and must outlive the reader.
    explicit ReadAhead(const TFileStreamEx& file) : file_(file) {}

    /// Appends the bytes at `offset` to `target`; false when the file ends before.
    bool AppendTo(std::int64_t offset, std::size_t length, Bytes& target) {
        // Data larger than the window goes straight into the target and leaves the window as it
        // was. After a short read the target keeps the part that was read, so the caller has to
        // cut it back.
        if (length > kPiece) {
            const std::size_t before = target.size();
            target.resize(before + length);
            const std::size_t read = file_.ReadAt(offset, std::span(target).subspan(before));
            target.resize(before + read);
            return read == length;
        }
        // The window is refilled from `offset` unless it holds the whole range. With bytes 0 to
        // 1048575 in it, 1000 bytes at 1048000 would end outside, so the next window begins at
        // 1048000.
        if (offset < start_ || offset + static_cast<std::int64_t>(length) > start_ + std::ssize(piece_)) {
            piece_.resize(kPiece);
            // Near the end of the file the window is shorter than a full piece; that is a failure
            // only when it does not cover `length`.
            piece_.resize(file_.ReadAt(offset, piece_));
            start_ = offset;
            if (piece_.size() < length)
                return false;
        }
        target.append(piece_, static_cast<std::size_t>(offset - start_), length);
        return true;
    }

private:
    static constexpr std::size_t kPiece = 1024 * 1024;

    const TFileStreamEx& file_;
    Bytes piece_;
    std::int64_t start_ = 0;
};

/// A batch of a multiple read holds at most this many messages, of records this close together, and stops once it
/// holds this much data, so that the lock is never held long.
constexpr std::size_t kBatchMessages = 1024;
// This also bounds the pointer table in `ReadBatch`, which has a place for every record number
// from the first to the last.
constexpr RecNo kBatchSpan = 4096;
// Looked at before each message, so the last one may go beyond it: at 7 MB, a message of 50 MB is
// still read whole.
constexpr std::size_t kBatchBytes = 8 * 1024 * 1024;

} // namespace

/// The messages read under one taking of the lock, in the archive's order.
struct ArchivedMessageReader::Batch {
    std::span<const std::size_t> order; ///< the positions left to read; a batch takes the first of them
    // At least 1 after `ReadBatch`, or the loop in `ReadMessages` would not advance.
    std::size_t taken = 0;
    Bytes data;
    struct Read {
        std::size_t position;
        // Offsets rather than views, because `data` may move in memory while later messages are
        // appended.
        std::optional<std::pair<std::size_t, std::size_t>> inData; ///< start and length; none when unreadable
    };
    std::vector<Read> reads;
};

bool ArchivedMessageReader::GetMessageFromDB(int dbIndex, RecNo record, int msgIndex, Stream& target) {
    const std::lock_guard lock(archive_.Mutex());
    target.SetSize(0);
    target.Seek(0);
    // On every way out the target stands at its start. Its content counts only after true: a
    // failed cut leaves the whole interchange in it.
    const ScopeExit rewind([&target] { target.Seek(0); });
    try {
        const Path tableFile = archive_.TableFile(dbIndex);
        if (!FileExists(tableFile) || record < 1) {
            SysWatch().Error(Tr("Archive search returned no results!"), 1);
            return false;
        }
        TDataBase table(tableFile, DBMode::Read);
        if (record > table.GetSetCount()) {
            SysWatch().Error(Tr("Archive search returned no results!"), 1);
            return false;
        }
        table.LoadSet(record);
        // Only one step is followed. A parent that itself has a negative start is refused by the
        // range check below, so records cannot lead round in a circle.
        if (const std::int64_t parent = table.Field(f::STARTIDX).GetAsInt(); parent < 0) {
            if (-parent > table.GetSetCount() || -parent == record) {
                SysWatch().Error(Tr("Message data pointers out of range."));
                return false;
            }
            table.LoadSet(-parent);
        }
        const std::int64_t offset = table.Field(f::STARTIDX).GetAsInt();
        const std::int64_t length = table.Field(f::ENDIDX).GetAsInt();

        std::unique_ptr<TFileStreamEx> backupFile;
        TFileStreamEx* file = &archive_.DataFileOf(lock, dbIndex, backupFile);
        const std::int64_t size = file->Size();
        // With a file of 1000 bytes, start 900 and length 100 pass, length 101 does not. A start
        // at the very end is refused even for length 0.
        if (offset < 0 || length < 0 || offset >= size || offset + length > size) {
            SysWatch().Error(Tr("Message data pointers out of range."));
            return false;
        }
        file->Seek(offset);
        CopyStream(*file, target, length);
        if (msgIndex < 0)
            return true;
        target.Seek(0);
        const std::optional<Bytes> one = CutMessage(target, msgIndex);
        if (!one)
            return false;
        // Emptied first, so that no rest of the longer interchange stays behind the single
        // message.
        target.SetSize(0);
        target.Seek(0);
        target.Write(*one);
        return true;
    } catch (const std::exception& error) {
        ReadFailed(error);
        return false;
    }
}

// The visits come in the order of archive and record, not in the caller's; `position` tells which
// request is meant. The visitor runs without the lock, and ends the reading by returning false.
void ArchivedMessageReader::ReadMessages(std::span<const ArchiveMessageRef> messages,
                                         const ArchiveMessageVisitor& visit) {
    std::vector<std::size_t> order(messages.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Positions are sorted, not the requests themselves; being stable, the sort keeps several
    // messages of one record in the order asked for.
    std::ranges::stable_sort(order, {}, [&](std::size_t position) {
        return std::pair(messages[position].dbIndex, messages[position].record);
    });
    for (std::size_t next = 0; next < order.size();) {
        Batch batch{.order = std::span(order).subspan(next)};
        ReadBatch(messages, batch);
        next += batch.taken;
        for (const Batch::Read& read : batch.reads) {
            const int msgIndex = messages[read.position].msgIndex;
            std::optional<BytesView> data;
            // Declared outside the branches, since `data` may view into it until the visit is
            // over. What the visitor gets is valid only during its call.
            std::optional<Bytes> one;
            if (read.inData && msgIndex < 0) {
                data = BytesView(batch.data).substr(read.inData->first, read.inData->second);
            } else if (read.inData) {
                // A message that cannot be cut out is visited without data, and the others go on.
                try {
                    MemoryStream whole{batch.data.substr(read.inData->first, read.inData->second)};
                    if ((one = CutMessage(whole, msgIndex)))
                        data = *one;
                } catch (const std::exception& error) {
                    ReadFailed(error);
                }
            }
            if (!visit(read.position, data))
                return;
        }
    }
}

// `batch.order` must not be empty. Each position taken gets one entry in `reads`, readable or not,
// so that `ReadMessages` can visit it.
void ArchivedMessageReader::ReadBatch(std::span<const ArchiveMessageRef> messages, Batch& batch) {
    const std::lock_guard lock(archive_.Mutex());
    const auto at = [&](std::size_t i) -> const ArchiveMessageRef& { return messages[batch.order[i]]; };
    const int dbIndex = at(0).dbIndex;
    const RecNo first = at(0).record;
    std::size_t count = 1;
    // One archive per batch, as a single table and data file are opened. From first record 10,
    // record 4105 still belongs to it (4095 further), 4106 does not.
    while (count < std::min(batch.order.size(), kBatchMessages) && at(count).dbIndex == dbIndex &&
           at(count).record - first < kBatchSpan)
        ++count;
    const auto unreadable = [&](std::size_t i) { batch.reads.push_back({batch.order[i], std::nullopt}); };
    const auto noResults = [&](std::size_t i) {
        SysWatch().Error(Tr("Archive search returned no results!"), 1);
        unreadable(i);
    };
    const auto outOfRange = [&](std::size_t i) {
        SysWatch().Error(Tr("Message data pointers out of range."));
        unreadable(i);
    };
    // Kept outside the `try`, so that the handler knows which messages are already done.
    std::size_t i = 0;
    try {
        const Path tableFile = archive_.TableFile(dbIndex);
        if (!FileExists(tableFile)) {
            for (; i < count; ++i)
                noResults(i);
            batch.taken = count;
            return;
        }
        TDataBase table(tableFile, DBMode::Read);
        const RecNo setCount = table.GetSetCount();
        const RecNo last = at(count - 1).record;
        const std::size_t startField = table.Field(f::STARTIDX).GetIndex();
        const std::size_t lengthField = table.Field(f::ENDIDX).GetIndex();
        // The batch's records, and parents among them, read in one go; only a parent further off is read alone.
        std::vector<std::optional<DataPointers>> pointers(static_cast<std::size_t>(last - first + 1));
        // Places start out empty, and a record that the range read does not deliver stays so.
        table.HeadMaster().LoadRange(first, last, [&](RecNo number, const RecordSearch::FieldReader& field) {
            pointers[static_cast<std::size_t>(number - first)] =
                DataPointers{field(startField).GetAsInt(), field(lengthField).GetAsInt()};
            return true;
        });
        const auto pointersOf = [&](RecNo record) {
            // For a batch of records 100 to 120, a parent 105 is answered from memory, while a
            // parent 60 is loaded from the table.
            if (record >= first && record <= last)
                return pointers[static_cast<std::size_t>(record - first)];
            table.LoadSet(record);
            return std::optional(
                DataPointers{table.GetField(startField).GetAsInt(), table.GetField(lengthField).GetAsInt()});
        };

        std::unique_ptr<TFileStreamEx> backupFile;
        TFileStreamEx* file = &archive_.DataFileOf(lock, dbIndex, backupFile);
        const std::int64_t size = file->Size();
        ReadAhead reader(*file);
        // The first message is always attempted, as the data is still empty then.
        for (; i < count && batch.data.size() < kBatchBytes; ++i) {
            const RecNo record = at(i).record;
            std::optional<DataPointers> data = record >= 1 && record <= setCount ? pointersOf(record) : std::nullopt;
            if (!data) {
                noResults(i);
                continue;
            }
            if (const std::int64_t parent = data->offset; parent < 0) {
                if (-parent > setCount || -parent == record) {
                    outOfRange(i);
                    continue;
                }
                data = pointersOf(-parent);
            }
            const auto [offset, length] = *data;
            if (offset < 0 || length < 0 || offset >= size || offset + length > size) {
                outOfRange(i);
                continue;
            }
            const std::size_t start = batch.data.size();
            if (!reader.AppendTo(offset, static_cast<std::size_t>(length), batch.data)) {
                // Removes what a short read left, so that the data holds nothing that no entry
                // refers to.
                batch.data.resize(start);
                outOfRange(i);
                continue;
            }
            batch.reads.push_back({batch.order[i], std::pair(start, static_cast<std::size_t>(length))});
        }
        // Less than `count` when the data limit was reached; the rest then opens the next batch.
        batch.taken = i;
    } catch (const std::exception& error) {
        ReadFailed(error);
        // What was read before the failure stays usable. The rest counts as taken without data, so
        // that `ReadMessages` moves past it instead of trying the same records again.
        for (; i < count; ++i)
            unreadable(i);
        batch.taken = count;
    }
}

} // namespace qx5
