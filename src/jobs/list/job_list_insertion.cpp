#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/list/job_list.h"
#include "jobs/list/job_steps.h"
#include "partners/oftp_partner_read.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TJobListAction;
using enum TJobPrepareResult;
using enum TOdetJobState;
using enum TOdetJobType;

bool IsPassive(TOdetJob& job) {
    const TPartnerDB* partner = job.GetPartnerDBRecord();
    return partner && partner->GetPassiveConn();
}

bool IsJoinable(const TOdetJob& job) {
    return job.jobType == OdetteJob && job.l3Type != TL3Type::l3tAS2 && job.state == jsIdle && !job.standingJob &&
           job.vrenJobNr.empty();
}

/// A boundary that has only just passed still counts.
DateTime NextPartOfDay(DateTime now, Milliseconds part) {
    return now.Date() + part * ((now.TimeOfDay() + part - part / 100'000) / part);
}

DateTime EERPJobStart(DateTime now) {
    switch (Settings().Get(kEERPSending)) {
    case 1: return now + 1h;
    case 2: return now + 2h;
    case 3: return NextPartOfDay(now, 6h);
    case 4: return NextPartOfDay(now, 12h);
    case 5: return now.Date() + 24h;
    default: return now;
    }
}

} // namespace

std::function<std::string()> TJobList::JobOutcome(TGPID id) const {
    return [this, id] { return JobOutcomeText(id, Find(id) != nullptr); };
}

void TJobList::ObserverFailed(const std::exception& error, TGPID id) const {
    LogStepFault(error, JobOutcomeText(id, JobExists(id)));
}

void TJobList::InsertJob(JobPtr job) {
    if (job)
        queue_.PutMessage([this, job = std::move(job)] { DoInsertJob(job, Origin::New); });
}

void TJobList::DoInsertJob(const JobPtr& job, Origin origin) {
    const auto operation = SysWatch().BeginOperation("INSERT", {}, job->jobID);
    Guarded([&] { Admit(job, origin); }, JobOutcome(job->jobID));
}

void TJobList::Admit(const JobPtr& job, Origin origin) {
    const bool isNew = origin == Origin::New;
    TFileList& files = job->GetFileList();
    if (!isNew)
        JobPreparations::Resume(*job);
    if (isNew && job->state == jsIdle) {
        if (const std::size_t removed = CompareFileListLocked(files, job->keyCode))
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
        preparations_.Prepare(*job, jobs_);
    } else if (files.Count() == 0) {
        job->state = jsIdle;
    }

    if (job->state == jsIdle && IsPassive(*job))
        return DoChanged(jlaPassiveJob, *job);
    if (JoinJobs(*job))
        return;
    // The file has the order of the list already.
    jobs_.insert(isNew && job->vipPriority > 0 ? jobs_.begin() : jobs_.end(), job);
    DoChanged(jlaJobInserted, *job);
    if (job->state == jsPreparing || job->InErrorState())
        DoChanged(jlaJobChanged, *job);
}

void TJobList::SplitAS2Job(TOdetJob& job) {
    TFileList& files = job.GetFileList();
    while (files.Count() > 1) {
        JobPtr single = TOdetJob::Create(job.keyCode, nullptr, job.startDateTime);
        single->GetFileList().destPath = files.destPath;
        single->GetFileList().AddFile(files.ExtractFileLine(files.Count() - 1));
        InsertJob(std::move(single));
    }
    SysWatch().SetGPID(job.jobID);
}

bool TJobList::JoinJobs(TOdetJob& job) {
    const auto found = std::ranges::find_if(jobs_, [&](const JobPtr& other) {
        return other.get() != &job && other->keyCode == job.keyCode && IsJoinable(*other);
    });
    if (!IsJoinable(job) || found == jobs_.end())
        return false;
    const JobPtr target = *found;
    if (target->GetFileList().Count() == 0) {
        OdetteInterface().JoinJobs(job.keyCode, job.jobID, target->jobID);
        DoDeleteJob(*target);
        return false;
    }
    // Before the lines are copied, so that the copies name the target as well.
    for (const auto& line : job.GetFileList())
        line->SetStr(TExtFileVar::efv_JID, GPIDToString(target->jobID));
    target->GetFileList().AddFiles(job.GetFileList());
    target->dtNextTry = std::min(target->dtNextTry, job.dtNextTry);
    DoChanged(jlaJobChanged, *target);
    job.newJobID_ = target->jobID;
    DoChanged(jlaJobJoined, job);
    OdetteInterface().JoinJobs(job.keyCode, target->jobID, job.jobID);
    return true;
}

void TJobList::AnnouncePrepared(TOdetJob& job) {
    if (job.state == jsIdle && (IsPassive(job) || JoinJobs(job)))
        DoDeleteJob(job);
    else
        DoChanged(jlaJobChanged, job);
}

void TJobList::PutEditJob(TGPID id, const JobEdit& edit) {
    PostFor(id, [this, edit](TOdetJob& job) {
        const auto operation = SysWatch().BeginOperation("EDIT", {}, job.jobID);
        Guarded([&] { DoPutEditJob(job, edit); }, JobOutcome(job.jobID));
    });
}

void TJobList::DoPutEditJob(TOdetJob& job, const JobEdit& edit) {
    if (job.state != jsLockedForEditing && !job.InErrorState())
        return;
    const bool ready = job.jobPrepared || job.standingJob;
    job.startDateTime = edit.startDateTime.value_or(job.startDateTime);
    job.dtNextTry = edit.dtNextTry.value_or(job.dtNextTry);
    if (!job.GetFileList().Count() || job.standingJob)
        job.standingJob = edit.standingJob.value_or(job.standingJob);
    job.loopFrequency = edit.loopFrequency.value_or(job.loopFrequency);
    job.loopIndivTime = edit.loopIndivTime.value_or(job.loopIndivTime);
    // A transfer cut off by a stop of the program is sent again only when the operator asks for it.
    if (std::exchange(job.stateBeforeEdit_, std::nullopt) == jsExecFailed && !edit.prepareAgain) {
        job.state = jsExecFailed;
        unsaved_ = true;
        return DoChanged(jlaJobChanged, job);
    }
    if (job.state == jsLockedForEditing && ready) {
        job.state = jsIdle;
    } else if (job.state == jsMoveFromPrepError && edit.prepareAgain) {
        // Its files are converted already; a second run would convert them twice.
        return preparations_.Finish(job, true, {});
    } else if (job.state == jsLockedForEditing || edit.prepareAgain) {
        if (preparations_.Prepare(job, jobs_) == jprNotNecessary)
            return preparations_.Finish(job, true, {});
    }
    DoChanged(jlaJobChanged, job);
}

void TJobList::CreateEERPJob(const std::string& keyCode) {
    if (EERPManager().HasStoredEERP(keyCode))
        queue_.PutMessage([this, keyCode] { DoCreateEERPJob(keyCode); });
}

void TJobList::DoCreateEERPJob(const std::string& keyCode) {
    const auto operation = SysWatch().BeginOperation("EERPJOB");
    if (const auto partner = Partners().CreatePartnerInstance(keyCode); dynamic_cast<TOFTPPartnerRead*>(partner.get()))
        DoInsertJob(TOdetJob::Create(keyCode, nullptr, EERPJobStart(Now())), Origin::New);
}

} // namespace qx5
