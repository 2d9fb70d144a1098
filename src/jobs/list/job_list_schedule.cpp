#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "jobs/list/job_list.h"
#include "jobs/list/replace_jobs.h"
#include "jobs/list/standing_job_packer.h"
#include "platform/services.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TJobListAction;
using enum TLoopFrequency;
using enum TOdetJobState;

constexpr Milliseconds kImmediateRetryDelay = 10s;
constexpr Milliseconds kRetryDelay = 180s;

/// The interval of a standing job that does not go by the calendar.
std::optional<Milliseconds> IntervalOf(const TOdetJob& job) {
    switch (job.standingJob ? job.loopFrequency : lfSingleJob) {
    case lf30thSecond: return 30s;
    case lfMinute: return 1min;
    case lfHour: return 1h;
    case lfIndividual: return job.loopIndivTime;
    default: return std::nullopt;
    }
}

void AdvanceToNextRun(TOdetJob& job) {
    if (const auto interval = IntervalOf(job))
        job.dtNextTry += *interval;
    else if (job.loopFrequency == lfDay)
        job.dtNextTry = job.startDateTime += std::chrono::days(1);
    else if (job.loopFrequency == lfWeekly)
        job.dtNextTry = job.startDateTime += std::chrono::weeks(1);
    else if (job.loopFrequency == lfMonth)
        job.dtNextTry = job.startDateTime = job.startDateTime.PlusMonths(1);
}

} // namespace

void TJobList::DoCheckNextJob() {
    // Recovery counts time, however often the list changes.
    if (SteadyNow() >= nextRecovery_) {
        nextRecovery_ = SteadyNow() + kLongestWait;
        for (const JobPtr& job : std::vector(jobs_)) {
            if (job->state == jsMoveFromPrepError && job->prepareRecover_ > 0)
                RecoverMove(*job);
        }
        PrepareDeferredJobs();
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
    if (Prepare(job) == TJobPrepareResult::jprNotNecessary)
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
    PostFor(id, [this](TOdetJob& job) { DoSuccess(job); });
}

void TJobList::Failure(bool immediateRetry, TGPID id) {
    PostFor(id, [this, immediateRetry](TOdetJob& job) { DoFailure(job, immediateRetry); });
}

std::optional<int> TJobList::JobDialLimitExceeded(TGPID id) const {
    const Lock lock(sync_);
    const JobPtr job = Find(id);
    return job ? DialLimitLocked(*job) : std::nullopt;
}

std::optional<int> TJobList::DialLimitLocked(const TOdetJob& job) const {
    const int limit = Settings().Get(kLimitedTriesValue);
    return Settings().Get(kLimitedTries) && job.tryCount + 1 >= limit ? std::optional(limit) : std::nullopt;
}

void TJobList::FileDelivered(TGPID id, const Path& file) {
    PostFor(id, [this, file](TOdetJob& job) {
        job.delivered_.insert(file);
        // A job being sent, prepared or edited has its files in other hands until it comes back.
        if (job.state == jsIdle || job.state == jsWaiting || job.state == jsExecFailed || job.state == jsPrepareError)
            DropDelivered(job);
    });
}

bool TJobList::DropDelivered(TOdetJob& job) {
    if (job.delivered_.empty())
        return false;
    const std::set<Path> delivered = std::exchange(job.delivered_, {});
    if (job.GetFileList().RemoveIf([&](TFileLine& line) { return delivered.contains(line.FullFileName()); }) == 0)
        return false;
    if (job.GetFileList().Count() == 0 && !job.standingJob) {
        Finish(job);
        return true;
    }
    DoChanged(jlaJobChanged, job);
    return false;
}

void TJobList::DoSuccess(TOdetJob& job) {
    if (job.state != jsExecuting)
        return;
    if (DropDelivered(job) || HoldInvalidFiles(job))
        return;
    if (job.GetFileList().AllFilesProcessed())
        Finish(job);
    else
        DoFailure(job, true);
}

void TJobList::DoFailure(TOdetJob& job, bool immediateRetry) {
    if (job.state != jsExecuting)
        return;
    if (job.deletion_ || (!immediateRetry && DialLimitLocked(job))) {
        ForgetReplacementFiles(job.GetFileList());
        return Finish(job);
    }
    if (DropDelivered(job) || HoldInvalidFiles(job))
        return;
    job.TakeBack();
    job.state = jsIdle;
    job.GetFileList().RemoveIf([](TFileLine& line) { return line.TransferState() != TFileTransferState::ftsNone; });
    if (immediateRetry) {
        job.dtNextTry = Now() + kImmediateRetryDelay;
    } else {
        ++job.tryCount;
        job.dtNextTry = Now() + std::min(kRetryDelay, IntervalOf(job).value_or(kRetryDelay));
    }
    DoChanged(jlaJobChanged, job);
}

/// A job whose files went missing or changed after it was made is not finished by the transfer: it keeps those files
/// in a preparation error that says why, so that the operator sees it in the list and can send it again (which
/// prepares it anew). One with a file that the partner refused for good is held the same way, as failed, with the
/// partner's reason. What went out leaves it. A standing job collects its files afresh on its next run instead.
bool TJobList::HoldInvalidFiles(TOdetJob& job) {
    using enum TFileTransferState;
    TFileList& files = job.GetFileList();
    std::string reasons;
    bool refused = false;
    for (const auto& line : files) {
        if (line->TransferState() != ftsInvalid && line->TransferState() != ftsRefused)
            continue;
        refused = refused || line->TransferState() == ftsRefused;
        reasons += (reasons.empty() ? "" : "\r\n") + line->LastError();
    }
    if (reasons.empty() || job.standingJob)
        return false;
    job.TakeBack();
    files.RemoveIf([](TFileLine& line) {
        return line.TransferState() != ftsNone && line.TransferState() != ftsInvalid &&
               line.TransferState() != ftsRefused;
    });
    for (const auto& line : files)
        line->SetTransferState(ftsNone);
    job.prepareError = reasons;
    if (refused) {
        // The session has said so; the job waits for the operator.
        job.state = jsExecFailed;
    } else {
        job.state = jsPrepareError;
        job.jobPrepared = false;
        const auto operation = SysWatch().BeginOperation("PREPROC", job.keyCode, job.jobID);
        SysWatch().Warning(Tr("Error during file preparation. Job sending aborted."));
    }
    DoChanged(jlaJobChanged, job);
    return true;
}

void TJobList::Finish(TOdetJob& job) {
    job.TakeBack();
    job.state = jsIdle;
    if (job.standingJob && !job.deletion_)
        ResetStandingJob(job);
    else
        DoDeleteJob(job);
}

void TJobList::ResetStandingJob(TOdetJob& job) {
    DoChanged(jlaJobRemoved, job);
    AdvanceToNextRun(job);
    {
        const auto operation = SysWatch().BeginOperation("CREATEJOB");
        job.IssueID();
    }
    job.GetFileList().Clear();
    job.jobPrepared = false;
    job.tryCount = 0;
    DoChanged(jlaJobInserted, job);
}

} // namespace qx5
