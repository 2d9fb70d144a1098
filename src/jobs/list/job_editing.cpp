#include "jobs/list/job_editing.h"

namespace qx5 {

using enum TJobListAction;
using enum TJobPrepareResult;
using enum TOdetJobState;

bool MayEdit(const TOdetJob& job) {
    return !job.deletion_ && job.state != jsExecuting && job.state != jsLockedForEditing && job.state != jsPreparing;
}

void ApplyEdit(TOdetJob& job, const JobEdit& edit) {
    job.startDateTime = edit.startDateTime.value_or(job.startDateTime);
    job.dtNextTry = edit.dtNextTry.value_or(job.dtNextTry);
    if (!job.GetFileList().Count() || job.standingJob)
        job.standingJob = edit.standingJob.value_or(job.standingJob);
    job.loopFrequency = edit.loopFrequency.value_or(job.loopFrequency);
    job.loopIndivTime = edit.loopIndivTime.value_or(job.loopIndivTime);
}

std::optional<TJobInfo> JobEditing::Hold(TOdetJob& job) {
    if (!MayEdit(job))
        return std::nullopt;
    TJobInfo info = job.GetJobInfo();
    if (!job.InErrorState()) {
        job.stateBeforeEdit_ = job.state;
        host_.setState(job, jsLockedForEditing);
    }
    return info;
}

void JobEditing::Put(TOdetJob& job, const JobEdit& edit) {
    if (job.state != jsLockedForEditing && !job.InErrorState())
        return;
    const bool ready = job.jobPrepared || job.standingJob;
    ApplyEdit(job, edit);
    // A transfer cut off by a stop of the program is sent again only when the operator asks for it.
    if (std::exchange(job.stateBeforeEdit_, std::nullopt) == jsExecFailed && !edit.prepareAgain) {
        job.state = jsExecFailed;
        return host_.changed(jlaJobChanged, job);
    }
    if (job.state == jsLockedForEditing && ready) {
        job.state = jsIdle;
    } else if (job.state == jsMoveFromPrepError && edit.prepareAgain) {
        // Its files are converted already; a second run would convert them twice.
        return host_.prepared(job);
    } else if (job.state == jsLockedForEditing || edit.prepareAgain) {
        if (host_.prepare(job) == jprNotNecessary)
            return host_.prepared(job);
    }
    host_.changed(jlaJobChanged, job);
}

} // namespace qx5
