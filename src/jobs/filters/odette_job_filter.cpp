/*
 * Turns an input item into a transfer job for a partner. It checks the partner, commits the
 * pending file batch, gathers the item's files into a new job and moves them to the outgoing
 * folder. Only then does the job enter the job list, so a failure before that returns an error
 * without queueing it.
 */
#include "jobs/filters/odette_job_filter.h"

#include "common/partners/partners.h"
#include "foundation/dates.h"
#include "jobs/list/job_list.h"
#include "platform/clock.h"
#include "platform/durable_batch.h"

namespace qx5 {
namespace {

constexpr std::chrono::seconds kStartDelay{10};

DateTime StartTime(const TMetaDataList& metaData) {
    return metaData.NameExists("NextTry") ? StrToDateTime(metaData.GetValue("NextTry")) : Now() + kStartDelay;
}

void AddFile(TOdetJob& job, const Path& file, TGPID fileId) {
    SysWatch().SetGPID(fileId);
    job.GetFileList().AddFile(std::make_unique<TFileLine>(file, fileId), ExtInfo::Load);
    SysWatch().LinkToGPID(job.jobID);
}

void AddFiles(TOdetJob& job, const TPinItem& item) {
    const TMetaData* batch = item.metaData.Find(kFilesMetaData);
    // An item without a batch, or with an empty one, is itself the file to send; the loop below
    // then runs zero times.
    if (!batch || batch->GetCount() == 0)
        AddFile(job, item.fileName, item.gpid);
    for (std::size_t i = 0; batch && i < batch->GetCount(); ++i)
        AddFile(job, batch->GetValues(i), StringToGPIDDef(batch->GetSubDatas(i).GetValue("GPID"), 0));
    // AddFile switched the log to each file's id; what follows concerns the whole job again.
    SysWatch().SetGPID(job.jobID);
}

/// False when no file is left to send.
bool MoveToOutgoingFolder(TFileList& files) {
    if (files.MoveFilesTo(files.destPath, {TFileMoveToFlag::fmfKeepExtInfos, TFileMoveToFlag::fmfRemoveOnError}))
        return true;
    // A failed move is fatal only when the list is empty; if two of three files remain, the job
    // goes on with those two.
    if (files.Count() == 0) {
        SysWatch().Error(Tr("Error moving file(s) to outgoing directory. Job creation aborted."));
        return false;
    }
    SysWatch().Warning(Tr("Some files could not be moved to outgoing directory."));
    return true;
}

} // namespace

TFilterResult TFilter_OdetteJob::Execute() {
    // Once a partner was not found, later items fail here without logging the same error again.
    if (partnerFailed_)
        return TFilterResult::frError;
    const TPinItem& item = GetInputItem();
    if (item.metaData.NameExists("KeyCode"))
        partnerKeyCode_ = item.metaData.GetValue("KeyCode");
    if (!Partners().KeyCodeExists(partnerKeyCode_)) {
        SysWatch().Error(Tr("Partner not found in database."));
        partnerFailed_ = true;
        return TFilterResult::frError;
    }

    const auto operation = SysWatch().BeginOperation("CREATEJOB");
    // A job takes on only files that last; what they were made of may go once they do.
    if (DurableBatch* batch = DurableBatch::Current())
        for (const std::string& undeleted : batch->Commit())
            SysWatch().Warning(undeleted);
    JobPtr job = TOdetJob::Create(partnerKeyCode_, nullptr, StartTime(item.metaData));
    job->vrenJobNr = item.metaData.GetValue("RemoteJob");
    AddFiles(*job, item);
    TFileList& files = job->GetFileList();
    if (!MoveToOutgoingFolder(files))
        return TFilterResult::frError;
    files.LoadExtInfos(ExtInfo::LoadOrCreate);
    SysWatch().Status(Format(Tr("Job created containing %d files"), files.Count()), kDetail);
    // `files` belongs to the job, so its count is logged before the job is handed over.
    JobList().InsertJob(std::move(job));
    PassThrough();
    return TFilterResult::frOK;
}

} // namespace qx5
