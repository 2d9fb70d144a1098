#include "common/folders/dir_manager.h"
#include "jobs/list/job_list.h"
#include "jobs/list/standing_job_packer.h"
#include "platform/services.h"

namespace qx5 {

using enum TJobListAction;
using enum TOdetJobState;

void TJobList::DoCheckNextJob() {
    // Recovery counts time, however often the list changes.
    if (SteadyNow() >= nextRecovery_) {
        nextRecovery_ = SteadyNow() + kLongestWait;
        for (const JobPtr& job : std::vector(jobs_)) {
            if (job->state == jsMoveFromPrepError && job->prepareRecover_ > 0)
                preparations_.RecoverMove(*job);
        }
        preparations_.PrepareDeferred(jobs_);
    }
    for (int type = 0; type <= static_cast<int>(TL3Type::l3tFTP); ++type)
        FillSlot(static_cast<TL3Type>(type));
}

void TJobList::FillSlot(TL3Type l3Type) {
    JobPtr& slot = sendingJob_[l3Type];
    const DateTime now = Now();
    for (const JobPtr& job : jobs_) {
        if (slot && slot->vipPriority != 0)
            return;
        const bool due = job->l3Type == l3Type && job->state == jsIdle && job->dtNextTry <= now;
        if (!due || (slot && job->vipPriority <= 0) || !PrepJob(*job))
            continue;
        job->state = jsWaiting;
        DoChanged(jlaJobChanged, *job);
        if (const JobPtr displaced = std::exchange(slot, job)) {
            displaced->state = jsIdle;
            DoChanged(jlaJobChanged, *displaced);
        }
        newlyWaiting_ = true;
    }
}

/// Collects the files of a standing job, and gives whether the job can run now.
bool TJobList::PrepJob(TOdetJob& job) {
    const TPartnerDB* partner = job.standingJob && !job.jobPrepared ? job.GetPartnerDBRecord() : nullptr;
    if (!partner)
        return true;
    TFileList& files = job.GetFileList();
    files.LoadDir(DirMan().Decode(partner->GetDirOutgoing()));
    CompareFileListLocked(files, job.keyCode);
    // A file that the partner refused for good waits for the operator, not for the next run.
    files.LoadExtInfos(ExtInfo::Load);
    files.RemoveIf([](const TFileLine& line) { return line.RefusedForGood(); });
    if (auto* packer = FindService<IStandingJobPacker>())
        packer->Pack(*partner, files);
    // An AS2 message carries one file: the others go out as jobs of their own.
    if (job.l3Type == TL3Type::l3tAS2)
        SplitAS2Job(job);
    if (files.Count() == 0) {
        job.jobPrepared = true;
        return true;
    }
    job.TagFiles();
    if (preparations_.Prepare(job, jobs_) == TJobPrepareResult::jprNotNecessary)
        return true;
    DoChanged(jlaJobChanged, job);
    return false;
}

JobPtr TJobList::CheckNextJob(bool vipOnly, TL3Type l3Type) {
    const Lock lock(sync_);
    const JobPtr job = sendingJob_[l3Type];
    if (!job || (vipOnly && job->vipPriority == 0))
        return nullptr;
    job->HandOut();
    SetJobState(*job, jsExecuting);
    return job;
}

void TJobList::Success(TGPID id) {
    PostFor(id, [this](TOdetJob& job) { booking_.Success(job); });
}

void TJobList::Failure(bool immediateRetry, TGPID id) {
    PostFor(id, [this, immediateRetry](TOdetJob& job) { booking_.Failure(job, immediateRetry); });
}

std::optional<int> TJobList::JobDialLimitExceeded(TGPID id) const {
    const Lock lock(sync_);
    const JobPtr job = Find(id);
    return job ? DialLimitOf(*job) : std::nullopt;
}

void TJobList::FileDelivered(TGPID id, const Path& file) {
    PostFor(id, [this, file](TOdetJob& job) {
        job.delivered_.insert(file);
        // A job being sent, prepared or edited has its files in other hands until it comes back.
        if (job.state == jsIdle || job.state == jsWaiting || job.state == jsExecFailed || job.state == jsPrepareError)
            booking_.DropDelivered(job);
    });
}

} // namespace qx5
