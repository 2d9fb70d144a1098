/*
 * Keeps at most one open upload per user in a map under its own lock, and does the file work
 * outside that lock. `Begin` makes the folder and the entry, `FolderOf` tells where files go,
 * `Receive` puts one file there, and `Take` ends the upload by handing out the entry that
 * `CreateJob` turns into a send job. `Receive` and `CreateJob` never touch the map.
 */
#include "remote/cs_uploads.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "jobs/list/job_list.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "remote/cs_user_jobs.h"
#include "remote/screen_server.h"
#include "remote/wire.h"

namespace qx5 {

void CSUploads::Begin(const std::string& user, const TPartnerInfo& partner) {
    // The folder is made before the lock is taken, so slow disk work holds up no other user. If it
    // throws, an earlier upload stays registered.
    Upload upload{.temp = FolderFor(user, partner), .partner = partner.name, .keyCode = partner.keyCode};
    ForceDirectories(upload.temp);
    const std::scoped_lock lock(lock_);
    uploads_.insert_or_assign(user, std::move(upload));
}

void CSUploads::Cancel(const std::string& user) {
    const std::scoped_lock lock(lock_);
    uploads_.erase(user);
}

std::optional<CSUploads::Upload> CSUploads::Take(const std::string& user) {
    const std::scoped_lock lock(lock_);
    auto found = uploads_.find(user);
    if (found == uploads_.end())
        return std::nullopt;
    // Finding, moving out and erasing happen under one lock, so of two simultaneous calls for a
    // user only one gets the upload.
    Upload upload = std::move(found->second);
    uploads_.erase(found);
    return upload;
}

std::optional<Path> CSUploads::FolderOf(const std::string& user) {
    const std::scoped_lock lock(lock_);
    const auto found = uploads_.find(user);
    return found == uploads_.end() ? std::nullopt : std::optional(found->second.temp);
}

Path CSUploads::FolderFor(const std::string& user, const TPartnerInfo& partner) {
    return DirMan().Decode(partner.outDir) / ("CS-" + user);
}

bool CSUploads::Receive(RequestStream& stream, const Path& target) {
    // The stream is written under a hidden name, and published whole or not at all.
    const Path hidden = HiddenTempName(target.parent_path());
    try {
        {
            // The inner block closes the file before the move. `Sync` comes first, so the final
            // name does not appear before the data was flushed.
            TFileStreamEx file(hidden, FileMode::CreateNew);
            stream.CopyTo(file);
            file.Sync();
        }
        MoveFileReplacing(hidden, target);
        return true;
    } catch (const EWireError&) {
        DeleteFile(hidden);
        throw; // the client broke off: the connection ends
    } catch (const ESocketError&) {
        DeleteFile(hidden);
        throw;
    } catch (const std::exception&) {
        // What remains is a local failure such as a write or the move; false lets the caller
        // answer it on a connection that still works.
        DeleteFile(hidden);
        return false;
    }
}

bool CSUploads::CreateJob(const std::string& user, const Upload& upload) {
    const auto operation = SysWatch().BeginOperation("CS2");
    const auto creation = SysWatch().BeginOperation("CREATEJOB");
    JobPtr job = TOdetJob::Create(upload.keyCode, nullptr, Now());
    // `CSUserJobs` finds a user's jobs by this mark, so it is set before the job is handed to the
    // list.
    job->vrenJobNr = CSUserJobs::MarkOf(user);
    TFileList& files = job->GetFileList();
    for (const FileInfo& file : ListFolder(upload.temp)) {
        if (!file.isFolder)
            files.AddFile(upload.temp / file.name);
    }
    if (files.Count() == 0)
        return false;
    // The files leave the upload folder before `InsertJob`, so the list gets no job whose files
    // still wait there.
    files.MoveFilesTo(files.destPath, {TFileMoveToFlag::fmfKeepExtInfos, TFileMoveToFlag::fmfRemoveOnError});
    files.LoadExtInfos(ExtInfo::LoadOrCreate);
    JobList().InsertJob(std::move(job));
    return true;
}

} // namespace qx5
