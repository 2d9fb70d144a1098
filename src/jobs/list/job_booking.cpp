#include "jobs/list/job_booking.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "jobs/list/replace_jobs.h"
#include "platform/clock.h"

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

std::optional<int> DialLimitOf(const TOdetJob& job) {
    const int limit = Settings().Get(kLimitedTriesValue);
    return Settings().Get(kLimitedTries) && job.tryCount + 1 >= limit ? std::optional(limit) : std::nullopt;
}

bool JobBooking::DropDelivered(TOdetJob& job) {
    if (job.delivered_.empty())
        return false;
    const std::set<Path> delivered = std::exchange(job.delivered_, {});
    if (job.GetFileList().RemoveIf([&](TFileLine& line) { return delivered.contains(line.FullFileName()); }) == 0)
        return false;
    if (job.GetFileList().Count() == 0 && !job.standingJob) {
        Finish(job);
        return true;
    }
    host_.changed(jlaJobChanged, job);
    return false;
}

void JobBooking::Success(TOdetJob& job) {
    if (job.state != jsExecuting)
        return;
    if (DropDelivered(job) || HoldInvalidFiles(job))
        return;
    if (job.GetFileList().AllFilesProcessed())
        Finish(job);
    else
        Failure(job, true);
}

void JobBooking::Failure(TOdetJob& job, bool immediateRetry) {
    if (job.state != jsExecuting)
        return;
    if (job.deletion_ || (!immediateRetry && DialLimitOf(job))) {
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
    host_.changed(jlaJobChanged, job);
}

/// A job whose files went missing or changed after it was made is not finished by the transfer: it keeps those files
/// in a preparation error that says why, so that the operator sees it in the list and can send it again (which
/// prepares it anew). One with a file that the partner refused for good is held the same way, as failed, with the
/// partner's reason. What went out leaves it. A standing job collects its files afresh on its next run instead.
bool JobBooking::HoldInvalidFiles(TOdetJob& job) {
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
    host_.changed(jlaJobChanged, job);
    return true;
}

void JobBooking::Finish(TOdetJob& job) {
    job.TakeBack();
    job.state = jsIdle;
    if (job.standingJob && !job.deletion_)
        ResetStandingJob(job);
    else
        host_.remove(job);
}

void JobBooking::ResetStandingJob(TOdetJob& job) {
    host_.changed(jlaJobRemoved, job);
    AdvanceToNextRun(job);
    {
        const auto operation = SysWatch().BeginOperation("CREATEJOB");
        job.IssueID();
    }
    job.GetFileList().Clear();
    job.jobPrepared = false;
    job.tryCount = 0;
    host_.changed(jlaJobInserted, job);
}

} // namespace qx5
