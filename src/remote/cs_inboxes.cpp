/*
 * Stores each remote user's inbox as a small text file and changes it by reading the whole file,
 * editing the lines in memory and writing all of them back. The public methods that touch an inbox
 * take the lock for that whole round. Load and Save expect it to be held and must not take it,
 * since std::mutex is not recursive. DeliveryOf touches no inbox: it builds a line that is later
 * handed to Append.
 */
#include "remote/cs_inboxes.h"

#include "common/backup/backup_manager.h"
#include "common/folders/dir_manager.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/ansi_string.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "remote/cs_client.h"
#include "remote/wire.h"

#include <algorithm>

namespace qx5 {
namespace {

/// The parts of an inbox line: the partner, the head and the files.
std::vector<std::string> PartsOf(const std::string& line) {
    return ParseCommaText(line, {.delimiter = '|', .strict = true});
}

/// The head of a line: kind, count and job id.
std::vector<std::string> HeadOf(const std::vector<std::string>& parts) {
    // A line with fewer than two parts gives an empty head, so callers test the size before they
    // index it.
    return parts.size() > 1 ? ParseCommaText(parts[1]) : std::vector<std::string>();
}

} // namespace

// The backup callbacks capture `this`, and the lock they take sits in a member because it has to
// outlive the first callback. A std::mutex must be unlocked by the thread that locked it, so both
// callbacks have to run on the same thread.
CSInboxes::CSInboxes() : folder_(DirMan().Decode(std::string(kInboxFolder))) {
    ForceDirectories(folder_);
    // The backup takes no inbox half written.
    Backup().RegisterDirectory(std::string(kInboxFolder), "*.box", TBackupType::btAll, false,
                               {.OnStartBackup = [this] { backupLock_ = std::unique_lock(lock_); },
                                .OnEndBackup =
                                    [this] {
                                        // Unlocking a lock that is not owned throws, so an end
                                        // without a start is passed over.
                                        if (backupLock_.owns_lock())
                                            backupLock_.unlock();
                                    }});
}

// Files that are gone are left out of both the entries and the count. For job 42 of P1 with two
// files, one of them missing, the line is "P1|0,1,42|a.txt,10,<time>" and `files` is 1.
std::optional<CSInboxes::Delivery> CSInboxes::DeliveryOf(std::string_view partner, TGPID jobId,
                                                         const TFileInfoList& files) {
    std::vector<std::string> entries;
    for (const TFileInfo& file : files) {
        const Path path = (file.targetDir.empty() ? file.folder : file.targetDir) / file.name;
        const std::optional<FileInfo> stat = StatFile(path);
        if (!stat)
            continue;
        entries.push_back(ToCommaText(std::vector<std::string>{
            file.name, std::to_string(stat->size), DateTimeToStrFmt(kWireDate, DateTime::FromSystem(stat->modified))}));
    }
    if (entries.empty())
        return std::nullopt;
    std::vector<std::string> parts{
        std::string(partner),
        ToCommaText(std::vector<std::string>{"0", std::to_string(entries.size()), std::to_string(jobId)})};
    parts.insert(parts.end(), entries.begin(), entries.end());
    return Delivery{.line = ToCommaText(parts, {.delimiter = '|'}), .files = std::ssize(entries)};
}

Path CSInboxes::FileOf(std::string_view user) const {
    return folder_ / SafeFileName(std::string(user) + ".box");
}

// A missing file counts as an empty inbox. The file holds ANSI text, which is turned into UTF-8
// here and back in Save.
std::vector<std::string> CSInboxes::Load(std::string_view user) const {
    const Path file = FileOf(user);
    if (!FileExists(file))
        return {};
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(ReadFile(file))) {
        if (!line.empty())
            lines.push_back(ToUtf8(AsAnsi(line)));
    }
    return lines;
}

void CSInboxes::Save(std::string_view user, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += std::string(AsBytes(ToAnsi(line))) + "\r\n";
    WriteFileDurably(FileOf(user), text);
}

std::vector<std::string> CSInboxes::Lines(std::string_view user) {
    const std::scoped_lock lock(lock_);
    return Load(user);
}

void CSInboxes::Append(std::string_view user, const std::string& line) {
    // Held across Load and Save; otherwise two deliveries at once would each write back their own
    // copy and one line would be lost.
    const std::scoped_lock lock(lock_);
    std::vector<std::string> inbox = Load(user);
    inbox.push_back(line);
    Save(user, inbox);
}

// The id is the third field of the head, as in "0,1,42". A job with several ENGDAT messages has
// several lines, and one call removes one of them.
void CSInboxes::RemoveJob(std::string_view user, TGPID jobId) {
    const std::scoped_lock lock(lock_);
    std::vector<std::string> inbox = Load(user);
    const std::string id = std::to_string(jobId);
    const auto found = std::ranges::find_if(inbox, [&](const std::string& line) {
        const std::vector<std::string> head = HeadOf(PartsOf(line));
        return head.size() > 2 && head[2] == id;
    });
    if (found != inbox.end()) {
        inbox.erase(found);
        Save(user, inbox);
    }
}

void CSInboxes::Check(std::string_view user, const std::vector<TPartnerInfo>& visible) {
    const std::scoped_lock lock(lock_);
    std::vector<std::string> inbox = Load(user);
    const std::size_t before = inbox.size();
    std::erase_if(inbox, [&](const std::string& line) {
        const std::vector<std::string> parts = PartsOf(line);
        if (parts.size() < 3)
            return true;
        const auto partner =
            std::ranges::find_if(visible, [&](const TPartnerInfo& seen) { return SameText(seen.name, parts[0]); });
        if (partner == visible.end())
            return false; // a partner that is gone, or hidden now, keeps its lines
        const std::vector<std::string> head = HeadOf(parts);
        // The third part depends on the kind. For kind 1 it is the first 23 characters of the
        // message's name, and adding "002" gives its first data file; for kind 0 it is a file
        // entry whose first field is the name. The line stands or falls with that first file.
        const bool engdat = !head.empty() && head[0] == "1";
        const std::vector<std::string> entry = ParseCommaText(parts[2]);
        if (!engdat && entry.empty())
            return true; // a line without a file has nothing to read
        const std::optional<Path> file =
            InsideFolder(DirMan().Decode(partner->inDir), engdat ? parts[2] + "002" : entry[0]);
        return !file || !FileExists(*file);
    });
    // Lines are only erased above, so an equal size means nothing changed and the file need not be
    // written.
    if (inbox.size() != before)
        Save(user, inbox);
}

} // namespace qx5
