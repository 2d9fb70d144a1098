#include "jobs/list/job_insertion.h"

#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "jobs/list/job_preparations.h"

#include <set>

namespace qx5 {
namespace {

using enum TJobListAction;
using enum TOdetJobState;
using enum TOdetJobType;

bool IsPassive(TOdetJob& job) {
    const TPartnerDB* partner = job.GetPartnerDBRecord();
    return partner && partner->GetPassiveConn();
}

} // namespace

bool IsJoinable(const TOdetJob& job) {
    return job.jobType == OdetteJob && job.l3Type != TL3Type::l3tAS2 && job.state == jsIdle && !job.standingJob &&
           job.vrenJobNr.empty();
}

JobPtr JoinTarget(const std::vector<JobPtr>& jobs, const TOdetJob& job) {
    if (!IsJoinable(job))
        return nullptr;
    const auto found = std::ranges::find_if(jobs, [&](const JobPtr& other) {
        return other.get() != &job && other->keyCode == job.keyCode && IsJoinable(*other);
    });
    return found == jobs.end() ? nullptr : *found;
}

std::size_t RemoveFilesOfOtherJobs(TFileList& files, std::string_view keyCode, const std::vector<JobPtr>& jobs) {
    if (files.Count() == 0)
        return 0;
    std::set<const TFileLine*> taken;
    for (const JobPtr& job : jobs) {
        if (job->keyCode != keyCode || job->files_.get() == &files)
            continue;
        for (const JobFileEntry& entry : job->FileEntries())
            taken.insert(files.Find(entry.file));
    }
    const std::size_t removed = files.RemoveIf([&](const TFileLine& line) { return taken.contains(&line); });
    files.LoadExtInfos(ExtInfo::LoadOrCreate);
    return removed;
}

void JobInsertion::Admit(std::vector<JobPtr>& jobs, const JobPtr& job, Origin origin) {
    const bool isNew = origin == Origin::New;
    TFileList& files = job->GetFileList();
    if (!isNew)
        JobPreparations::Resume(*job);
    if (isNew && job->state == jsIdle) {
        if (const std::size_t removed = RemoveFilesOfOtherJobs(files, job->keyCode, jobs))
            SysWatch().Status(Format(Tr("CompareFileList removed %d files"), removed));
    }
    if (job->l3Type == TL3Type::l3tAS2)
        SplitAS2Job(*job);
    job->TagFiles();

    // A job that was being edited before its preparation comes back idle, and must not go out as it is.
    const bool unprepared = job->state == jsIdle && !job->jobPrepared && !job->standingJob;
    if (isNew && job->standingJob) {
        files.Clear();
        job->jobPrepared = false;
    } else if (job->jobType == OdetteCertJob) {
        job->jobPrepared = true;
    } else if (job->jobType == OdetteJob && (unprepared || job->state == jsNeedsPreparing)) {
        host_.prepare(*job);
    } else if (files.Count() == 0) {
        job->state = jsIdle;
    }

    if (job->state == jsIdle && IsPassive(*job))
        return host_.changed(jlaPassiveJob, *job);
    if (Join(jobs, *job))
        return;
    // The file has the order of the list already.
    jobs.insert(isNew && job->vipPriority > 0 ? jobs.begin() : jobs.end(), job);
    host_.changed(jlaJobInserted, *job);
    if (job->state == jsPreparing || job->InErrorState())
        host_.changed(jlaJobChanged, *job);
}

void JobInsertion::SplitAS2Job(TOdetJob& job) {
    TFileList& files = job.GetFileList();
    while (files.Count() > 1) {
        JobPtr single = TOdetJob::Create(job.keyCode, nullptr, job.startDateTime);
        single->GetFileList().destPath = files.destPath;
        single->GetFileList().AddFile(files.ExtractFileLine(files.Count() - 1));
        host_.insert(std::move(single));
    }
    SysWatch().SetGPID(job.jobID);
}

bool JobInsertion::Join(const std::vector<JobPtr>& jobs, TOdetJob& job) {
    const JobPtr target = JoinTarget(jobs, job);
    if (!target)
        return false;
    if (target->GetFileList().Count() == 0) {
        OdetteInterface().JoinJobs(job.keyCode, job.jobID, target->jobID);
        host_.remove(*target);
        return false;
    }
    // Before the lines are copied, so that the copies name the target as well.
    for (const auto& line : job.GetFileList())
        line->SetStr(TExtFileVar::efv_JID, GPIDToString(target->jobID));
    target->GetFileList().AddFiles(job.GetFileList());
    target->dtNextTry = std::min(target->dtNextTry, job.dtNextTry);
    host_.changed(jlaJobChanged, *target);
    job.newJobID_ = target->jobID;
    host_.changed(jlaJobJoined, job);
    OdetteInterface().JoinJobs(job.keyCode, target->jobID, job.jobID);
    return true;
}

void JobInsertion::Prepared(const std::vector<JobPtr>& jobs, TOdetJob& job) {
    if (job.state == jsIdle && (IsPassive(job) || Join(jobs, job)))
        host_.remove(job);
    else
        host_.changed(jlaJobChanged, job);
}

} // namespace qx5
