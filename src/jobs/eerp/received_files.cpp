#include "jobs/eerp/received_files.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "jobs/files/line_value.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"

#include <sys/stat.h>

#include <mutex>

namespace qx5 {
namespace {

// One line a file, its fields parted by tabs, which a field itself never holds (`ToLineValue` encodes them).
constexpr std::string_view kHeader = "QX5 received files 1";
constexpr std::size_t kFields = 10;

std::mutex& RecordLock() {
    static std::mutex lock;
    return lock;
}

/// How many partners' records stay read.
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

std::optional<FileStamp> StampOf(const Path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

bool SameFile(const VirtualFileId& a, const VirtualFileId& b) {
    return a.name == b.name && a.date == b.date && a.time == b.time && a.timeCounter == b.timeCounter;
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
    return line.append("\n");
}

std::optional<ReceivedFile> FromLine(const std::string& line) {
    std::vector<std::string> fields = SplitStrings(line, '\t');
    if (fields.size() != kFields)
        return std::nullopt;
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
                        .receiptAtReception = fields[9] == "1"};
}

} // namespace

struct ReceivedFiles::Record {
    /// An entry with its line as the file holds it.
    struct Entry {
        ReceivedFile file;
        Bytes line;
    };

    Path file;
    std::vector<Entry> entries;
    /// The file as it was last read or written; none when there was none.
    std::optional<FileStamp> stamp;
    /// False from the moment a save begins until it has succeeded: what is held may then not be on disk.
    bool current = false;
    /// Holds a change that waits for the next one to be written with it.
    bool unwritten = false;
};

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

std::list<ReceivedFiles::Record>& ReceivedFiles::Held() {
    static std::list<Record> held;
    return held;
}

ReceivedFiles::Record& ReceivedFiles::Load(const std::string& keyCode) const {
    const Path file = FileOf(keyCode);
    std::list<Record>& held = Held();
    const std::optional<FileStamp> stamp = StampOf(file);
    const auto found = std::ranges::find(held, file, &Record::file);
    if (found != held.end() && found->current && found->stamp == stamp) {
        held.splice(held.begin(), held, found);
        return held.front();
    }
    if (found != held.end())
        held.erase(found);
    Record record{.file = file};
    if (stamp)
        Read(keyCode, record);
    // A damaged record was moved aside: none stands now.
    record.stamp = StampOf(file);
    record.current = true;
    held.push_front(std::move(record));
    if (held.size() > kRecordsHeld) {
        // A change that waits must not go with the record; should it fail, the record stays held and retries.
        if (held.back().unwritten)
            Save(held.back());
        held.pop_back();
    }
    return held.front();
}

void ReceivedFiles::Read(const std::string& keyCode, Record& record) {
    const Path& file = record.file;
    std::vector<Record::Entry>& entries = record.entries;
    bool whole = false;
    try {
        const std::vector<std::string> lines = SplitLines(ReadFile(file));
        whole = !lines.empty() && lines.front() == kHeader;
        for (std::size_t i = 1; whole && i < lines.size(); ++i) {
            std::optional<ReceivedFile> entry = FromLine(lines[i]);
            whole = entry.has_value();
            if (entry)
                entries.push_back({*entry, ToLine(*entry)});
        }
    } catch (const EOSError& error) {
        // Unreadable for now: the check misses what it holds, and the record is not written over.
        SysWatch().ErrorFmt(Tr("The record of the files received from partner \"%s\" cannot be read: %s"), keyCode,
                            error.what());
        throw;
    }
    if (whole)
        return;
    entries.clear();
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

void ReceivedFiles::Save(Record& record) {
    record.current = false;
    Bytes text(kHeader);
    text.append("\n");
    for (const Record::Entry& entry : record.entries)
        text.append(entry.line);
    ForceDirectories(record.file.parent_path());
    WriteFileDurably(record.file, text);
    record.stamp = StampOf(record.file);
    record.current = true;
    record.unwritten = false;
}

void ReceivedFiles::WriteOutstanding() {
    const std::scoped_lock lock(RecordLock());
    std::exception_ptr failed;
    for (Record& record : Held()) {
        if (!record.unwritten)
            continue;
        try {
            Save(record);
        } catch (const std::exception&) {
            failed = std::current_exception();
        }
    }
    if (failed)
        std::rethrow_exception(failed);
}

void ReceivedFiles::ForgetUnwritten() {
    const std::scoped_lock lock(RecordLock());
    Held().clear();
}

std::optional<ReceivedFile> ReceivedFiles::Find(const std::string& keyCode, const VirtualFileId& id) const {
    const std::scoped_lock lock(RecordLock());
    for (const Record::Entry& entry : Load(keyCode).entries)
        if (SameFile(entry.file.id, id))
            return entry.file;
    return std::nullopt;
}

void ReceivedFiles::Put(const std::string& keyCode, const ReceivedFile& file, Durability when) const {
    const std::scoped_lock lock(RecordLock());
    Record& record = Load(keyCode);
    std::vector<Record::Entry>& entries = record.entries;
    std::erase_if(entries, [&](const Record::Entry& kept) { return SameFile(kept.file.id, file.id); });
    entries.push_back({file, ToLine(file)});
    if (entries.size() > kept_)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(kept_));
    if (when == Durability::WithNextChange)
        record.unwritten = true;
    else
        Save(record);
}

void ReceivedFiles::Remove(const std::string& keyCode, const VirtualFileId& id) const {
    const std::scoped_lock lock(RecordLock());
    Record& record = Load(keyCode);
    if (std::erase_if(record.entries, [&](const Record::Entry& kept) { return SameFile(kept.file.id, id); }) != 0)
        Save(record);
}

} // namespace qx5
