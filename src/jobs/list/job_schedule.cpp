/*
 * Picks due jobs from the list into one slot for each transport. `Fill` goes through the
 * transports, and `FillSlot` makes the chosen job `jsWaiting` and puts a displaced one back to
 * `jsIdle`, so that it can be picked again. A standing job first passes through `PrepJob`, which
 * may start a conversion and keep it out of the slot for now.
 */
#include "jobs/list/job_schedule.h"

#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "jobs/list/job_insertion.h"
#include "jobs/list/standing_job_packer.h"
#include "platform/clock.h"
#include "platform/services.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TJobListAction;
using enum TOdetJobState;

// Rounds up to the next boundary, less a tolerance of a 100,000th of the part, 216 ms for 6 hours.
// 05:00 gives 06:00, and so does 06:00 sharp; from 216 ms after it the division gives 2 and the
// result is 12:00.
DateTime NextPartOfDay(DateTime now, Milliseconds part) {
    return now.Date() + part * ((now.TimeOfDay() + part - part / 100'000) / part);
}

} // namespace

bool IsDue(const TOdetJob& job, TL3Type l3Type, DateTime now) {
    return job.l3Type == l3Type && job.state == jsIdle && job.dtNextTry <= now;
}

Milliseconds TimeToNextJob(const std::vector<JobPtr>& jobs, DateTime now, Milliseconds longest) {
    Milliseconds wait = longest;
    for (const JobPtr& job : jobs) {
        // Jobs already due are passed over: they wait for a slot, not for the clock, and would
        // bring the wait down to zero.
        if (job->state == jsIdle && job->dtNextTry > now)
            wait = std::min(wait, job->dtNextTry - now);
    }
    return wait;
}

DateTime EERPJobStart(DateTime now, int sending) {
    switch (sending) {
    case 1: return now + 1h;
    case 2: return now + 2h;
    case 3: return NextPartOfDay(now, 6h);
    case 4: return NextPartOfDay(now, 12h);
    case 5: return now.Date() + 24h;
    default: return now;
    }
}

bool JobSchedule::Fill(const std::vector<JobPtr>& jobs) {
    bool newlyWaiting = false;
    for (int type = 0; type <= static_cast<int>(TL3Type::l3tFTP); ++type)
        newlyWaiting |= FillSlot(jobs, static_cast<TL3Type>(type));
    // With `|=` each slot is filled, where `||` would stop at the first success.
    return newlyWaiting;
}

JobPtr JobSchedule::Waiting(TL3Type l3Type) const {
    const auto slot = slots_.find(l3Type);
    return slot == slots_.end() ? nullptr : slot->second;
}

void JobSchedule::Leave(const TOdetJob& job) {
    if (const auto slot = slots_.find(job.l3Type); slot != slots_.end() && slot->second.get() == &job)
        slot->second.reset();
}

bool JobSchedule::FillSlot(const std::vector<JobPtr>& jobs, TL3Type l3Type) {
    JobPtr& slot = slots_[l3Type];
    const DateTime now = Now();
    bool newlyWaiting = false;
    for (const JobPtr& job : jobs) {
        // A VIP job in the slot ends the search, so a later one does not displace it, even with a
        // higher priority.
        if (slot && slot->vipPriority != 0)
            break;
        // `PrepJob` is asked last because it collects and moves files; it must run only for a job
        // that would get the slot.
        if (!IsDue(*job, l3Type, now) || (slot && job->vipPriority <= 0) || !PrepJob(jobs, *job))
            continue;
        job->state = jsWaiting;
        host_.changed(jlaJobChanged, *job);
        if (const JobPtr displaced = std::exchange(slot, job)) {
            displaced->state = jsIdle;
            host_.changed(jlaJobChanged, *displaced);
        }
        newlyWaiting = true;
    }
    return newlyWaiting;
}

bool JobSchedule::PrepJob(const std::vector<JobPtr>& jobs, TOdetJob& job) {
    const TPartnerDB* partner = job.standingJob && !job.jobPrepared ? job.GetPartnerDBRecord() : nullptr;
    if (!partner)
        return true;
    TFileList& files = job.GetFileList();
    files.LoadDir(DirMan().Decode(partner->GetDirOutgoing()));
    RemoveFilesOfOtherJobs(files, job.keyCode, jobs);
    // A file that the partner refused for good waits for the operator, not for the next run.
    files.LoadExtInfos(ExtInfo::Load);
    files.RemoveIf([](const TFileLine& line) { return line.RefusedForGood(); });
    if (auto* packer = FindService<IStandingJobPacker>())
        packer->Pack(*partner, files);
    if (job.l3Type == TL3Type::l3tAS2)
        host_.split(job);
    // With nothing to send the job still counts as prepared and runs without files.
    if (files.Count() == 0) {
        job.jobPrepared = true;
        return true;
    }
    job.TagFiles();
    // Any other result means that the job is converting, deferred or failed; it can be picked only
    // once it is idle again.
    if (host_.prepare(job) == TJobPrepareResult::jprNotNecessary)
        return true;
    host_.changed(jlaJobChanged, job);
    return false;
}

} // namespace qx5
