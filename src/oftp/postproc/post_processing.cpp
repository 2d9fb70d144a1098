/*
 * Chooses how the received files of a request are finished and reports the end to the connection.
 * Files that need no conversion are only moved; while trust lists are pending, a copy of the
 * request waits and comes back through `TransferFinished`; otherwise a graph is written as text
 * and handed to the filter engine. The graph's item carries connection, partner and job as
 * metadata, and `FilterFinished` reads them back when the run is over. The state shared between
 * calls is the list of waiting requests, guarded by `waitingMutex_`.
 */
#include "oftp/postproc/post_processing.h"

#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "filterengine/engine/filter_engine.h"
#include "filterengine/filters/held_edi_entries.h"
#include "filterengine/graph/graph_text.h"
#include "jobs/list/job_list.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/services.h"
#include "security/certdb/cert_db.h"

namespace qx5 {
namespace {

constexpr std::string_view kGraphName = "POSTPROC";

// One such file is enough to send a request through the graph, and the graph then gets only the
// files that pass this test.
bool NeedsWork(const TFileLine& line) {
    return line.GetOFTPFileProperties() != 0;
}

/// The files that the graph works on.
std::vector<const TFileLine*> FilesToConvert(const TFileList& files) {
    // The pointers borrow from `files`, so the result must not outlive that list.
    std::vector<const TFileLine*> found;
    for (const auto& line : files) {
        if (NeedsWork(*line))
            found.push_back(line.get());
    }
    return found;
}

/// The folders that the files to convert wait in, in the order of their first files. A plain file that came first
/// lies in the incoming folder already, and is no guide to where the flags of the others are.
std::vector<Path> WaitingFolders(const TFileList& files) {
    std::vector<Path> folders;
    for (const TFileLine* line : FilesToConvert(files)) {
        // Files in "/a", "/b" and "/a" give "/a", "/b". A repeated folder would put a second
        // delete step for it into `FullGraph`.
        if (std::ranges::find(folders, line->FilePath()) == folders.end())
            folders.push_back(line->FilePath());
    }
    return folders;
}

Path WaitingFolder(const TFileList& files) {
    const auto folders = WaitingFolders(files);
    return folders.empty() ? Path() : folders.front();
}

Path TargetFolder(const PostProcRequest& request) {
    return request.targetDir.empty() ? WaitingFolder(*request.files) : request.targetDir;
}

// "/in" becomes "/in/", and "/in/" stays as it is, so that a "*" can be appended. An empty folder
// stays empty, since a lone "/" would name the root.
std::string WithDelimiter(const Path& folder) {
    std::string text = folder.native();
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

PinItemPtr InputItem(const PostProcRequest& request, bool withJob) {
    PinItemPtr item = CreatePinItem({}, request.jobID);
    // `FilterFinished` takes a missing "JobID" as a sign to leave the held entries alone;
    // `DebugDecrypt` relies on that.
    if (withJob)
        item->metaData.SetValue("JobID", GPIDToString(request.jobID));
    item->metaData.SetValue("oftpID", std::to_string(static_cast<int>(request.oftpID)));
    item->metaData.SetValue("KeyCode", request.keyCode);
    const Path dest = request.targetDir.empty() && request.files->Count() > 0
                          ? Path(WithDelimiter(request.files->GetFileLine(0).FilePath()))
                          : request.targetDir;
    item->metaData.SetValue("DestPath", dest.native());
    for (const TFileLine* line : FilesToConvert(*request.files))
        item->AddFile(line->FullFileName(), line->GID());
    return item;
}

// With `all`, every own encryption certificate that the database returns for the current time is a
// candidate for decrypting; otherwise a single one is. Without a database the graph is still
// built, with no hashes in it.
std::string OwnHashes(const TFileList& files, bool all) {
    const TCertDB* database = FindCertDB();
    if (!database)
        return {};
    if (all)
        return database->GetAllOwnCertsSHA1Hashes(files.mandantIdx, TCertUsage::cuOFTP2_FileEncrytion, Now());
    return database->GetOwnCertSHA1Hash(0, true, Now(), TCertUsage::cuOFTP2_FileEncrytion);
}

std::string PartnerHashes(const std::string& keyCode) {
    const TCertDB* database = FindCertDB();
    return database ? database->GetAllPartnerCertSHA1Hashes(keyCode, TCertUsage::cuOFTP2_FileSigning, Now())
                    : std::string();
}

/// Hands the graph to the engine. When that is not possible the end is reported at once, so that the connection's
/// record, which waits for it, is let go.
void Run(const PostProcRequest& request, std::string graph, PinItemPtr item) {
    // A caller that sets `onFinish` takes over the whole end of a started run: the receipt job,
    // the held entries and the end event then come from `FilterFinished` only if the caller calls
    // it.
    TOnPostProcFinished finish = request.onFinish;
    if (!finish)
        finish = [](bool failed, const TMetaDataList& metaData, const TSWMessageData&) {
            TOdettePostProcessing::FilterFinished(failed, metaData);
        };
    auto* engine = FindService<TFilterEngine>();
    const ConnectionId id = request.oftpID;
    // The callback holds `finish` by value, because the run ends after this call has returned and
    // `request` may be gone by then.
    const bool started =
        engine && engine->RunFilterGraphOnce(
                      std::string(kGraphName), std::move(graph), std::move(item),
                      [finish](const TRunOnceData& done) {
                          finish(done.result != TFilterGraphResult::fgrOk, done.metaData, done.lastError);
                      },
                      request.logHook);
    if (!started) {
        SysWatch().Error(Tr("The received files cannot be post-processed now: the filter engine does not run. "
                            "They wait in their folder for a manual post-processing."));
        OdetteInterface().PostProcFinished(id, false);
    }
}

} // namespace

// `request.files` points at `files` in the same object, so an entry must not be copied or moved;
// it is shared by pointer instead.
struct TOdettePostProcessing::Waiting {
    TFileList files;
    PostProcRequest request;
    Subscription ready;
};

std::string TOdettePostProcessing::FullGraph(const PostProcRequest& request, const std::string& ownHashes,
                                             const std::string& partnerHashes) {
    // The checks form a graph of their own, so that a failure in any of the three steps leaves by
    // the one "ERROR" exit. Their order undoes the sender's, who signs first, then compresses,
    // then encrypts.
    GraphText checks;
    checks.Add("DeCrypt", "TFilter_DeCrypt", {{"CertHashesSHA1", ownHashes}})
        .Connect("Input", "DeCrypt")
        .Then("UnZip", "TFilter_GUnZip", {{"UseCMS", true}})
        .Then("VerifySig", "TFilter_Verify", {{"CertHashesSHA1", partnerHashes}})
        .To("Output.Success");
    GraphText graph;
    graph.Add("DInput", "TFilter_DirectInput")
        .Then("ForEach", "TFilter_ForEachFile")
        .Then("LoadFlags", "TFilter_LoadExtFlags")
        .Then("CryptZipVerify", checks)
        .From("CryptZipVerify.Success")
        .Then("FormV", "TFilter_FormatVtoCRLF")
        .Then("DeEBCDIC", "TFilter_ToANSI")
        .Then("InsertCRLF", "TFilter_InsertCRLF")
        .Then("Writer", "TFilter_FileWriter",
              {{"FileName", WithDelimiter(TargetFolder(request)) + "*"},
               {"dontOverwriteRename", false},
               {"preserveFileName", true}});
    // Each file's flags go in its own folder; in the others there is no entry of that id to remove.
    const auto folders = WaitingFolders(*request.files);
    // Two folders give the steps "DelBackupFlags" and "DelBackupFlags2". They follow the writer,
    // so a file's flags are still there until it has been written.
    for (std::size_t i = 0; i < folders.size(); ++i)
        graph.Then(i == 0 ? std::string("DelBackupFlags") : Format("DelBackupFlags%d", i + 1), "TFilter_DeleteExtInfos",
                   {{"FileName", WithDelimiter(folders[i]) + "*"}});
    // The receipt step is chained behind the writer and the flag removal, so an EERP is not booked
    // before the converted file is in place.
    if (request.doEERP) {
        graph.Then("EERP", "TFilter_EERP");
        graph.From("CryptZipVerify.ERROR").Then("NERP", "TFilter_EERP");
    } else {
        graph.From("CryptZipVerify.ERROR").Then("ErrorHandle", "TFilter_ErrorHandler");
    }
    return graph.Text();
}

// Verification, text conversion, receipts and the removal of flags are left out, so the received
// file can still go through `FullGraph` afterwards.
std::string TOdettePostProcessing::DecryptGraph(const PostProcRequest& request, const std::string& ownHash) {
    GraphText checks;
    checks.Add("DeCrypt", "TFilter_DeCrypt", {{"CertHashesSHA1", ownHash}})
        .Connect("Input", "DeCrypt")
        .Then("UnZip", "TFilter_GUnZip", {{"UseCMS", true}})
        .To("Output.Success");
    GraphText graph;
    graph.Add("DInput", "TFilter_DirectInput")
        .Then("ForEach", "TFilter_ForEachFile")
        .Then("LoadFlags", "TFilter_LoadExtFlags")
        .Then("CryptZipVerify", checks)
        .Then("Writer", "TFilter_FileWriter",
              {{"FileName", WithDelimiter(TargetFolder(request)) + "*"},
               {"dontOverwriteRename", true},
               {"preserveFileName", true}});
    return graph.Text();
}

void TOdettePostProcessing::TransferFinished(ConnectionId oftpID, const std::string& keyCode, bool doEERP,
                                             const Path& targetDir, const TFileList& files, TGPID jobID) {
    TransferFinished({.oftpID = oftpID,
                      .keyCode = keyCode,
                      .doEERP = doEERP,
                      .targetDir = targetDir,
                      .files = &files,
                      .jobID = jobID});
}

void TOdettePostProcessing::TransferFinished(const PostProcRequest& request) {
    if (FilesToConvert(*request.files).empty()) {
        // Nothing to convert: the files only move. The list is the caller's, so a copy of it moves them.
        TFileList plain;
        plain.AddFiles(*request.files);
        plain.MoveFilesTo(request.targetDir,
                          {TFileMoveToFlag::fmfIgnoreIfNotExists, TFileMoveToFlag::fmfOverwriteExisting,
                           TFileMoveToFlag::fmfRemoveOnError});
        // Held entries are released before the end is reported, in the same order as in
        // `FilterFinished`.
        if (auto* held = FindService<IHeldEdiEntries>())
            held->PushFromHold(request.jobID);
        OdetteInterface().PostProcFinished(request.oftpID, true);
        return;
    }
    if (TrustListsArePending()) {
        // The request's list is the caller's: a copy waits, and runs once the certificate database is complete.
        auto waiting = std::make_shared<Waiting>();
        waiting->files.AddFiles(*request.files);
        waiting->request = request;
        // Has to follow the assignment above, which copied the caller's pointer; that list may be
        // gone when the handler runs.
        waiting->request.files = &waiting->files;
        {
            // The entry is listed before the handler is added, since this list keeps it alive once
            // the call returns, and a handler that runs at once has to find it there to erase.
            const std::lock_guard lock(waitingMutex_);
            waiting_.push_back(waiting);
        }
        // Not under the lock: when the lists have come meanwhile, the handler runs at once.
        waiting->ready = CertDB().Trust().AddFullyInitializedHandler([this, weak = std::weak_ptr(waiting)] {
            // The entry owns the subscription, and so the handler; a strong pointer in the handler
            // would keep both alive in a circle.
            const std::shared_ptr<Waiting> due = weak.lock();
            if (!due)
                return;
            // Runs without the lock, as this call may take `waitingMutex_` itself if it has to
            // wait again.
            TransferFinished(due->request);
            const std::lock_guard lock(waitingMutex_);
            // `due` was declared before the lock and is destroyed after it, so the entry is not
            // freed while the mutex is held.
            std::erase(waiting_, due);
        });
        return;
    }
    Run(request, FullGraph(request, OwnHashes(*request.files, true), PartnerHashes(request.keyCode)),
        InputItem(request, true));
}

void TOdettePostProcessing::DebugDecrypt(const PostProcRequest& request) {
    if (FilesToConvert(*request.files).empty())
        return;
    Run(request, DecryptGraph(request, OwnHashes(*request.files, false)), InputItem(request, false));
}

void TOdettePostProcessing::FilterFinished(bool failed, const TMetaDataList& metaData) {
    if (!failed) {
        // A file that the checks refused does not by itself make the run a failed one, so the
        // receipt job is created in that case too.
        if (auto* jobs = FindService<TJobList>())
            jobs->CreateEERPJob(metaData.GetValue("KeyCode"));
    }
    if (const std::string job = metaData.GetValue("JobID"); !job.empty()) {
        if (auto* held = FindService<IHeldEdiEntries>())
            held->PushFromHold(StringToGPIDDef(job, 0));
    }
    int id = 0;
    try {
        // "12" gives 12; an empty or unreadable text makes `std::stoi` throw and leaves 0. The
        // exception is caught here so that the end event below is still sent.
        id = std::stoi(metaData.GetValue("oftpID"));
    } catch (const std::exception&) {
        id = 0;
    }
    OdetteInterface().PostProcFinished(static_cast<ConnectionId>(id), !failed);
}

TOdettePostProcessing& PostProc() {
    return Service<TOdettePostProcessing>();
}

} // namespace qx5
