/*
 * Turns files of a partner's outgoing folder into a job that may start at once, and hands it to
 * the job list.
 */
#include "jobs/list/send_job.h"

#include "common/oplog/sys_watch.h"
#include "jobs/list/job_list.h"
#include "jobs/list/odet_job.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace qx5 {

TGPID QueueSendJob(const TPartnerDB& partner, const std::optional<TFileStringList>& files) {
    auto list = CreateFileListFromDB(partner);
    // No list means the whole folder; a list that is present but empty gives a job without files.
    if (!files)
        list->LoadDir(list->destPath);
    for (const FileToSend& file : files.value_or(TFileStringList()))
        list->AddFile(std::make_unique<TFileLine>(list->destPath / file.name, file.fileId));
    JobPtr job = TOdetJob::Create(partner.GetKeyCode(), std::move(list), Now());
    // Read now, because the move into InsertJob leaves job empty.
    const TGPID id = job->jobID;
    SysWatch().Status(Format(Tr("Job created containing %d files"), job->GetFileList().Count()));
    JobList().InsertJob(std::move(job));
    return id;
}

} // namespace qx5
