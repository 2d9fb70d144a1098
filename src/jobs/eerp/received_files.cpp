#include "jobs/eerp/received_files.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "jobs/files/line_value.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace qx5 {
namespace {

// One line a file, its fields parted by tabs, which a field itself never holds (`ToLineValue` encodes them). A change
// is a line added at the end, and a later line of a file replaces an earlier one: one data sync makes it last, where
// writing the record anew would need two and all of its lines. Once the lines outnumber the files twice over (and a
// few), and when a file leaves it, the record is written anew with a line a file.
constexpr std::string_view kHeader = "QX5 received files 1";
constexpr std::size_t kFields = 10;
/// An entry that keeps its receipt has one field more: the receipt as the queue's file holds it, in hexadecimal.
constexpr std::size_t kFieldsWithReceipt = kFields + 1;
constexpr std::size_t kSpareLines = 16;

/// Whether what stands behind the last line end is the first part of a line that a crash cut short, or only the room
/// that the file system had made for it: no byte a line cannot hold (`ToLineValue`), then none but zeros.
bool CutShortByACrash(BytesView tail) {
    const std::size_t zeros = tail.find('\0');
    const BytesView begun = tail.substr(0, zeros);
    const bool text = std::ranges::all_of(
        begun, [](char c) { return static_cast<unsigned char>(c) >= ' ' || c == '\t' || c == '\1'; });
    return text && (zeros == BytesView::npos || tail.find_first_not_of('\0', zeros) == BytesView::npos);
}

/// Whether a line of the record's text may keep a receipt: it has the one field more. Far cheaper than reading the
/// record, and true of every record that keeps one, though also of one whose receipts have been confirmed since.
bool MayKeepAReceipt(BytesView text) {
    std::size_t tabs = 0;
    for (const char c : text) {
        if (c == '\t') {
            ++tabs;
        } else if (c == '\n') {
            if (tabs == kFieldsWithReceipt - 1)
                return true;
            tabs = 0;
        }
    }
    return false;
}

/// How many partners' records stay read, unless more are in use or have changes that wait.
constexpr std::size_t kRecordsHeld = 16;

/// Tells whether a record on disk is still the one that was read or written: a save renames a new file into place.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> RecordStampOf(const Path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

Bytes ToLine(const ReceivedFile& file) {
    const std::vector<std::string> fields{file.id.name,
                                          file.id.date,
                                          file.id.time,
                                          std::to_string(file.id.timeCounter),
                                          file.path.native(),
                                          std::to_string(file.stored.device) + ":" + std::to_string(file.stored.inode),
                                          std::to_string(file.stored.size),
                                          GPIDToString(file.gpid),
                                          file.state == ReceivedFile::State::Stored ? "stored" : "publishing",
                                          file.receiptAtReception ? "1" : "0"};
    Bytes line;
    for (const std::string& field : fields)
        line.append(line.empty() ? "" : "\t").append(ToLineValue(field));
    if (file.receipt)
        line.append("\t").append(ToHex(ReceiptText(*file.receipt)));
    return line.append("\n");
}

std::optional<ReceivedFile> FromLine(const std::string& line, const std::string& keyCode) {
    std::vector<std::string> fields = SplitStrings(line, '\t');
    if (fields.size() != kFields && fields.size() != kFieldsWithReceipt)
        return std::nullopt;
    std::optional<TEERPInfo> receipt;
    if (fields.size() == kFieldsWithReceipt) {
        const std::optional<Bytes> text = FromHex(fields.back());
        receipt = text ? ReceiptFromText(*text, keyCode) : std::nullopt;
        if (!receipt)
            return std::nullopt;
        fields.pop_back();
    }
    for (std::string& field : fields)
        field = FromLineValue(field);
    const std::size_t colon = fields[5].find(':');
    const std::string& state = fields[8];
    if (colon == std::string::npos || (state != "stored" && state != "publishing"))
        return std::nullopt;
    return ReceivedFile{.id = {fields[0], fields[1], fields[2], StrToInt64Def(fields[3], 0)},
                        .path = fields[4],
                        .stored = {static_cast<std::uint64_t>(StrToInt64Def(fields[5].substr(0, colon), 0)),
                                   static_cast<std::uint64_t>(StrToInt64Def(fields[5].substr(colon + 1), 0)),
                                   StrToInt64Def(fields[6], 0)},
                        .gpid = StringToGPIDDef(fields[7], 0),
                        .state = state == "stored" ? ReceivedFile::State::Stored : ReceivedFile::State::Publishing,
                        .receiptAtReception = fields[9] == "1",
                        .receipt = std::move(receipt)};
}

} // namespace

struct ReceivedFiles::Record {
    /// An entry with its line as the file holds it.
    struct Entry {
        ReceivedFile file;
        Bytes line;
    };

    Path file;
    std::list<Entry> entries; ///< the oldest first
    /// Every entry by its file: a session asks about each file offered and books it twice.
    std::map<VirtualFileId, std::list<Entry>::iterator> byId;
    /// The file as it was last read or written; none when there was none.
    std::optional<FileStamp> stamp;
    /// False from the moment a save begins until it has succeeded: what is held may then not be on disk.
    bool current = false;
    /// The lines of the file after its header.
    std::size_t lines = 0;
    /// Its last line is whole, so that a change may be added behind it.
    bool endsWhole = false;
    /// The lines of the changes that wait for the next one to be written with them.
    Bytes unwritten;
    std::size_t unwrittenLines = 0;
    /// Of those, the lines that must be on disk before a receipt leaves.
    std::size_t dueLines = 0;
    /// The entries that keep a receipt.
    std::size_t receipts = 0;
    /// A receipt that it keeps may be missing from the queue, which could not take it: looked for at each use until
    /// it is queued.
    bool receiptsToQueue = false;
    /// Guards all of the above; held across the record's reads and writes.
    std::mutex lock;
    /// The callers that have it pinned now; under the list's lock.
    std::size_t users = 0;

    explicit Record(Path path) : file(std::move(path)) {}

    /// Takes in a line read or written: it replaces the entry of the same file.
    void Take(const ReceivedFile& file, Bytes line, std::size_t kept);
    /// Whether there was an entry of `id`.
    bool Drop(const VirtualFileId& id);
    void Clear() {
        entries.clear();
        byId.clear();
        receipts = 0;
    }
    /// Forgets all that was read and all that waits: the file on disk is no longer the one read or written.
    void Reset() {
        Clear();
        stamp.reset();
        current = false;
        lines = 0;
        endsWhole = false;
        unwritten.clear();
        unwrittenLines = 0;
        dueLines = 0;
    }
};

/// The records last used, the latest first.
struct ReceivedFiles::Holding {
    std::mutex lock;
    std::list<Record> records;
};

/// A record pinned and locked for one call.
class ReceivedFiles::Use {
public:
    /// Takes over the pin of `pinned`.
    explicit Use(Record& pinned) : record_(&pinned), lock_(pinned.lock) {}
    Use(Use&& other) noexcept : record_(std::exchange(other.record_, nullptr)), lock_(std::move(other.lock_)) {}
    Use& operator=(Use&&) = delete;
    ~Use() {
        if (!record_)
            return;
        lock_.unlock();
        LetGo(*record_);
    }

    Record& operator*() const { return *record_; }
    Record* operator->() const { return record_; }

private:
    Record* record_;
    std::unique_lock<std::mutex> lock_;
};

void ReceivedFiles::Record::Take(const ReceivedFile& file, Bytes line, std::size_t kept) {
    Drop(file.id);
    entries.push_back({file, std::move(line)});
    byId.emplace(file.id, std::prev(entries.end()));
    receipts += file.receipt ? 1 : 0;
    // An entry that keeps a receipt stays beyond the number kept until its receipt is confirmed.
    for (auto oldest = entries.begin(); entries.size() - receipts > kept;) {
        if (oldest->file.receipt) {
            ++oldest;
            continue;
        }
        byId.erase(oldest->file.id);
        oldest = entries.erase(oldest);
    }
}

bool ReceivedFiles::Record::Drop(const VirtualFileId& id) {
    const auto held = byId.find(id);
    if (held == byId.end())
        return false;
    receipts -= held->second->file.receipt ? 1 : 0;
    entries.erase(held->second);
    byId.erase(held);
    return true;
}

StoredFileId StoredFileId::Of(const Path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return {status.st_dev, status.st_ino, status.st_size};
}

ReceivedFiles::ReceivedFiles(std::size_t kept) : workDir_(DirMan().Decode("$DATA$\\Received")), kept_(kept) {}

Path ReceivedFiles::FileOf(const std::string& keyCode) const {
    return workDir_ / (MakeValidFileName(keyCode) + ".txt");
}

ReceivedFiles::Holding& ReceivedFiles::Held() {
    static Holding held;
    return held;
}

ReceivedFiles::Record& ReceivedFiles::Pinned(const Path& file) {
    Holding& held = Held();
    const std::scoped_lock lock(held.lock);
    std::list<Record>& records = held.records;
    if (const auto found = std::ranges::find(records, file, &Record::file); found != records.end())
        records.splice(records.begin(), records, found);
    else
        records.emplace_front(file);
    Record& record = records.front();
    ++record.users;
    // A record in use stays, and so does a change that waits, least of all a confirmed receipt, which a later reading
    // would take for one lost: it goes once the end of its session has written it. The users' changes were made
    // before they let go of the record under this lock, so they are seen here.
    for (auto oldest = records.end(); records.size() > kRecordsHeld && oldest != records.begin();) {
        --oldest;
        if (oldest->users == 0 && oldest->unwrittenLines == 0)
            oldest = records.erase(oldest);
    }
    return record;
}

void ReceivedFiles::LetGo(Record& record) {
    const std::scoped_lock lock(Held().lock);
    --record.users;
}

ReceivedFiles::Use ReceivedFiles::Load(const std::string& keyCode) const {
    Use record(Pinned(FileOf(keyCode)));
    const std::optional<FileStamp> stamp = RecordStampOf(record->file);
    if (record->current && record->stamp == stamp) {
        if (record->receiptsToQueue)
            QueueKeptReceipts(keyCode, *record);
        return record;
    }
    // Read anew, and until that has succeeded read again at each use.
    record->Reset();
    if (stamp)
        Read(keyCode, *record, kept_);
    // A damaged record was moved aside: none stands now.
    record->stamp = RecordStampOf(record->file);
    record->current = true;
    return record;
}

void ReceivedFiles::Read(const std::string& keyCode, Record& record, std::size_t kept) {
    const Path& file = record.file;
    bool whole = false;
    try {
        Bytes text = ReadFile(file);
        const std::size_t end = text.rfind('\n') + 1;
        record.endsWhole = end == text.size();
        if (!record.endsWhole && CutShortByACrash(BytesView(text).substr(end)))
            text.resize(end); // its change never happened: the step that it announced waited for its sync
        const std::vector<std::string> lines = SplitLines(text);
        whole = !lines.empty() && lines.front() == kHeader && (record.endsWhole || text.size() == end);
        for (std::size_t i = 1; whole && i < lines.size(); ++i) {
            std::optional<ReceivedFile> entry = FromLine(lines[i], keyCode);
            whole = entry.has_value();
            if (entry)
                record.Take(*entry, ToLine(*entry), kept);
        }
        record.lines = lines.size() - 1;
    } catch (const EOSError& error) {
        // Unreadable for now: the check misses what it holds, and the record is not written over.
        SysWatch().ErrorFmt(Tr("The record of the files received from partner \"%s\" cannot be read: %s"), keyCode,
                            error.what());
        throw;
    }
    if (whole)
        return QueueLostReceiptsOf(keyCode, record);
    record.Clear();
    record.lines = 0;
    try {
        const Path kept = MoveDamagedFileAside(file);
        SysWatch().ErrorFmt(Tr("The record of the files received from partner \"%s\" is damaged and was kept as "
                               "\"%s\". A file of this partner received before now and offered again is stored "
                               "again beside the first copy."),
                            keyCode, kept);
    } catch (const std::exception& error) {
        SysWatch().ErrorFmt(Tr("The record of the files received from partner \"%s\" is damaged: %s"), keyCode,
                            error.what());
        throw;
    }
}

void ReceivedFiles::QueueLostReceiptsOf(const std::string& keyCode, const Record& record) {
    if (record.receipts == 0)
        return;
    for (const Record::Entry& entry : record.entries) {
        const ReceivedFile& file = entry.file;
        // The entry says stored only once the file's name lasted: the receipt is owed even when the file has left.
        if (!file.receipt || EERPManager().Holds(keyCode, *file.receipt))
            continue;
        try {
            EERPManager().StoreEERP(keyCode, *file.receipt);
        } catch (const std::exception& error) {
            // The record is not taken as read, so that the next look at it tries again.
            SysWatch().ErrorFmt(Tr("The receipt of \"%s\" for partner \"%s\", which the queue lacks, cannot be queued "
                                   "again: %s"),
                                file.path, keyCode, error.what());
            throw;
        }
    }
}

void ReceivedFiles::QueueKeptReceipts(const std::string& keyCode, Record& record) {
    try {
        QueueLostReceiptsOf(keyCode, record);
        record.receiptsToQueue = false;
    } catch (const std::exception&) {
        // Reported; the record serves all the same, and its next use looks again.
    }
}

void ReceivedFiles::Save(Record& record) {
    record.current = false;
    Bytes text(kHeader);
    text.append("\n");
    for (const Record::Entry& entry : record.entries)
        text.append(entry.line);
    ForceDirectories(record.file.parent_path());
    WriteFileDurably(record.file, text);
    record.stamp = RecordStampOf(record.file);
    record.current = true;
    record.lines = record.entries.size();
    record.endsWhole = true;
    record.unwritten.clear();
    record.unwrittenLines = 0;
    record.dueLines = 0;
}

void ReceivedFiles::Flush(Record& record) {
    const std::size_t lines = record.lines + record.unwrittenLines;
    if (!record.stamp || !record.endsWhole || lines > 2 * record.entries.size() + kSpareLines)
        return Save(record);
    record.current = false;
    AppendDurably(record.file, record.unwritten);
    record.stamp = RecordStampOf(record.file);
    record.current = true;
    record.lines = lines;
    record.unwritten.clear();
    record.unwrittenLines = 0;
    record.dueLines = 0;
}

void ReceivedFiles::Write(bool all) {
    std::vector<Record*> pinned;
    {
        Holding& held = Held();
        const std::scoped_lock lock(held.lock);
        for (Record& record : held.records) {
            ++record.users;
            pinned.push_back(&record);
        }
    }
    // One at a time, so that no record waits for another's sync while it is locked.
    std::exception_ptr failed;
    for (Record* each : pinned) {
        const Use record(*each);
        if ((all ? record->unwrittenLines : record->dueLines) == 0)
            continue;
        try {
            Flush(*record);
        } catch (const std::exception&) {
            failed = std::current_exception();
        }
    }
    if (failed)
        std::rethrow_exception(failed);
}

void ReceivedFiles::Recall(const std::vector<std::string>& keyCodes) const {
    for (const std::string& keyCode : keyCodes)
        Load(keyCode);
}

void ReceivedFiles::LookForLostReceipts(const std::string& keyCode) const {
    Load(keyCode)->receiptsToQueue = true;
}

void ReceivedFiles::QueueLostReceipts() const {
    for (const std::string& name : DirContent(workDir_, "*.txt")) {
        const Path file = workDir_ / name;
        try {
            if (!MayKeepAReceipt(ReadFile(file)))
                continue;
        } catch (const EOSError&) {
            // The full reading reports it.
        }
        try {
            // An OFTP partner's key code is eight hexadecimal digits: its record's name holds it as it is.
            Load(Path(name).stem().native());
        } catch (const std::exception&) {
            // Reported by the reading; the record's next look tries again.
        }
    }
}

void ReceivedFiles::ForgetUnwritten() {
    Holding& held = Held();
    const std::scoped_lock lock(held.lock);
    std::erase_if(held.records, [](const Record& record) { return record.users == 0; });
}

std::optional<ReceivedFile> ReceivedFiles::Find(const std::string& keyCode, const VirtualFileId& id) const {
    const Use record = Load(keyCode);
    const auto held = record->byId.find(id);
    if (held == record->byId.end())
        return std::nullopt;
    return held->second->file;
}

void ReceivedFiles::Put(const std::string& keyCode, const ReceivedFile& file, Durability when) const {
    const Use use = Load(keyCode);
    Record& record = *use;
    Bytes line = ToLine(file);
    record.unwritten.append(line);
    ++record.unwrittenLines;
    record.dueLines += when == Durability::Eventually ? 0 : 1;
    record.Take(file, std::move(line), kept_);
    if (when == Durability::Now)
        Flush(record);
}

void ReceivedFiles::ReceiptTaken(const std::string& keyCode, const TEERPInfo& receipt) const {
    const Use use = Load(keyCode);
    Record& record = *use;
    if (record.receipts == 0)
        return;
    const auto keeps = [&](const Record::Entry& entry) {
        return entry.file.receipt && entry.file.receipt->gpid == receipt.gpid;
    };
    const VirtualFileId id{receipt.virtFileName, receipt.date, receipt.time, receipt.timeExt};
    auto entry = record.entries.end();
    if (const auto held = record.byId.find(id); held != record.byId.end() && keeps(*held->second))
        entry = held->second;
    else
        entry = std::ranges::find_if(record.entries, keeps);
    if (entry == record.entries.end())
        return;
    ReceivedFile file = entry->file;
    file.receipt.reset();
    Bytes line = ToLine(file);
    record.unwritten.append(line);
    ++record.unwrittenLines;
    record.Take(file, std::move(line), kept_);
}

void ReceivedFiles::Remove(const std::string& keyCode, const VirtualFileId& id) const {
    const Use use = Load(keyCode);
    Record& record = *use;
    if (record.Drop(id))
        Save(record);
}

} // namespace qx5
