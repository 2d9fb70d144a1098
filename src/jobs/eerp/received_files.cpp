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

std::vector<ReceivedFile> ReceivedFiles::Load(const std::string& keyCode) const {
    const Path file = FileOf(keyCode);
    if (!FileExists(file))
        return {};
    std::vector<ReceivedFile> files;
    bool whole = false;
    try {
        const std::vector<std::string> lines = SplitLines(ReadFile(file));
        whole = !lines.empty() && lines.front() == kHeader;
        for (std::size_t i = 1; whole && i < lines.size(); ++i) {
            std::optional<ReceivedFile> entry = FromLine(lines[i]);
            whole = entry.has_value();
            if (entry)
                files.push_back(std::move(*entry));
        }
    } catch (const EOSError& error) {
        // Unreadable for now: the check misses what it holds, and the record is not written over.
        SysWatch().ErrorFmt(Tr("The record of the files received from partner \"%s\" cannot be read: %s"), keyCode,
                            error.what());
        throw;
    }
    if (whole)
        return files;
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
    return {};
}

void ReceivedFiles::Save(const std::string& keyCode, const std::vector<ReceivedFile>& files) const {
    Bytes text(kHeader);
    text.append("\n");
    for (const ReceivedFile& file : files)
        text.append(ToLine(file));
    ForceDirectories(workDir_);
    WriteFileDurably(FileOf(keyCode), text);
}

std::optional<ReceivedFile> ReceivedFiles::Find(const std::string& keyCode, const VirtualFileId& id) const {
    const std::scoped_lock lock(RecordLock());
    for (ReceivedFile& file : Load(keyCode))
        if (SameFile(file.id, id))
            return std::move(file);
    return std::nullopt;
}

void ReceivedFiles::Put(const std::string& keyCode, const ReceivedFile& file) const {
    const std::scoped_lock lock(RecordLock());
    std::vector<ReceivedFile> files = Load(keyCode);
    std::erase_if(files, [&](const ReceivedFile& kept) { return SameFile(kept.id, file.id); });
    files.push_back(file);
    if (files.size() > kept_)
        files.erase(files.begin(), files.end() - static_cast<std::ptrdiff_t>(kept_));
    Save(keyCode, files);
}

void ReceivedFiles::Remove(const std::string& keyCode, const VirtualFileId& id) const {
    const std::scoped_lock lock(RecordLock());
    std::vector<ReceivedFile> files = Load(keyCode);
    if (std::erase_if(files, [&](const ReceivedFile& kept) { return SameFile(kept.id, id); }) != 0)
        Save(keyCode, files);
}

} // namespace qx5
