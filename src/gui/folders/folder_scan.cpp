/*
 * Counts and lists a partner's files for one view of the folder browser. CountPartnerFiles and
 * ReadPartnerDir visit the same folders for a view and must stay in agreement, or a partner's
 * count will not match its list. ReadPartnerDir marks each entry with a status, and ListedFilePath
 * turns that status back into the folder the file came from. Nothing is shared between calls; a
 * stop token ends the work early.
 */
#include "gui/folders/folder_scan.h"

#include "common/folders/dir_manager.h"
#include "filterengine/flags/ext_file_info.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/services.h"
#include "platform/text_match.h"

#include <set>

namespace qx5 {
namespace {

// Entries gathered before they are handed over: 450 files arrive as 200, 200 and 50.
constexpr std::size_t kBatch = 200;

// An unset folder skips the decoding and stays an empty path, which the functions below test
// before they touch the disk.
Path Decoded(const std::string& stored) {
    return stored.empty() ? Path() : DirMan().Decode(stored);
}

/// The names that the per-file flags of the incoming folder's backup still list, and that lie there.
std::vector<FileInfo> KeptBackupFiles(const Path& in, std::stop_token stop) {
    std::vector<FileInfo> files;
    TExtFileInfo* flags = FindService<TExtFileInfo>();
    if (in.empty() || !flags)
        return files;
    // The flags may name files that have since gone, so each name is checked on disk and folders
    // are left out.
    const Path backup = in / std::string(kIncomingBackupFolder);
    for (const std::string& name : flags->GetFiles(backup)) {
        // A stop yields a shortened list without saying so; callers have to test the token again.
        if (stop.stop_requested())
            break;
        if (const auto file = StatFile(backup / name); file && !file->isFolder)
            files.push_back(*file);
    }
    return files;
}

// Adds to the entry instead of setting it, so a view of two folders gets the sum and the newer
// date: 3 files and then 2 give 5.
void Count(TPartnerEntry& entry, const Path& folder) {
    if (folder.empty())
        return;
    const FolderSummary summary = DirContainsFilesEx(folder);
    entry.fileCount += static_cast<std::int64_t>(summary.count);
    entry.lastFileTime = std::max(entry.lastFileTime, summary.lastDate);
}

} // namespace

PartnerFolders PartnerFolders::Of(const TPartnerInfo& partner) {
    return {Decoded(partner.inDir), Decoded(partner.outDir)};
}

std::optional<TPartnerEntry> CountPartnerFiles(const TPartnerInfo& partner, TShowDirType view, std::stop_token stop) {
    const PartnerFolders folders = PartnerFolders::Of(partner);
    TPartnerEntry entry{.partnerKeyCode = partner.keyCode};
    switch (view) {
    case TShowDirType::sdtIndir: {
        Count(entry, folders.in);
        if (stop.stop_requested())
            return std::nullopt;
        // A kept file that also lies in the folder itself is one file, and the list shows it once.
        for (const FileInfo& file : KeptBackupFiles(folders.in, stop))
            if (!FileExists(folders.in / file.name)) {
                ++entry.fileCount;
                entry.lastFileTime = std::max(entry.lastFileTime, DateTime::FromSystem(file.modified));
            }
        break;
    }
    case TShowDirType::sdtOutdir: Count(entry, folders.out); break;
    case TShowDirType::sdtSent:
        if (folders.out.empty())
            break;
        Count(entry, folders.out / std::string(kSentFolder));
        if (stop.stop_requested())
            return std::nullopt;
        Count(entry, folders.out / std::string(kOutgoingBackupFolder));
        break;
    case TShowDirType::sdtNone: break;
    }
    // Catches a stop during the last folder or the backup loop, where the count may be too low to
    // report.
    if (stop.stop_requested())
        return std::nullopt;
    return entry;
}

void ReadPartnerDir(const PartnerFolders& folders, TShowDirType view, std::stop_token stop,
                    const std::function<void(std::vector<TSearchRecEx>)>& batch) {
    std::vector<TSearchRecEx> pending;
    const auto put = [&](const FileInfo& file, std::string_view status) {
        pending.push_back({file.name, file.size, DateTime::FromSystem(file.modified), std::string(status)});
        // The exchange leaves pending empty, ready for the next batch.
        if (pending.size() >= kBatch)
            batch(std::exchange(pending, {}));
    };
    const auto list = [&](const Path& folder, std::string_view status) {
        if (folder.empty())
            return;
        // Entries put before a failure stay listed, and the view's next folder is still read.
        try {
            for (const FileInfo& file : ListFolder(folder)) {
                if (stop.stop_requested())
                    return;
                put(file, status);
            }
        } catch (const std::exception&) {
            // A folder that cannot be read lists nothing, as one that is missing.
        }
    };
    switch (view) {
    case TShowDirType::sdtIndir: {
        list(folders.in, "");
        for (const FileInfo& file : KeptBackupFiles(folders.in, stop))
            if (!stop.stop_requested() && !FileExists(folders.in / file.name))
                put(file, "*");
        break;
    }
    case TShowDirType::sdtOutdir: list(folders.out, ""); break;
    case TShowDirType::sdtSent:
        if (!folders.out.empty()) {
            list(folders.out / std::string(kSentFolder), "");
            list(folders.out / std::string(kOutgoingBackupFolder), "E");
        }
        break;
    case TShowDirType::sdtNone: break;
    }
    // Hands over the last, partly filled batch. After a stop it is dropped, but batches already
    // delivered are not taken back.
    if (!pending.empty() && !stop.stop_requested())
        batch(std::move(pending));
}

// Needs the folders and view that the entry was listed with, as a status has its meaning only
// there: "E" leads to the outgoing backup in the sent view alone. Without a view the path is
// empty.
Path ListedFilePath(const PartnerFolders& folders, TShowDirType view, const TSearchRecEx& entry) {
    switch (view) {
    case TShowDirType::sdtIndir:
        return entry.status == "*" ? folders.in / std::string(kIncomingBackupFolder) / entry.fileName
                                   : folders.in / entry.fileName;
    case TShowDirType::sdtOutdir: return folders.out / entry.fileName;
    case TShowDirType::sdtSent:
        return folders.out / std::string(entry.status == "E" ? kOutgoingBackupFolder : kSentFolder) / entry.fileName;
    default: return {};
    }
}

} // namespace qx5
