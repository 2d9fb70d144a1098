/*
 * Tells a user's send jobs from all others by comparing each job's `vrenId` with the user's mark,
 * over the client's view of the job list. Nothing is stored per user, so every question scans the
 * current jobs. Ownership decides what may be deleted; following a job is also allowed through its
 * partner.
 */
#include "remote/cs_user_jobs.h"

#include "jobs/list/job_list.h"

#include <algorithm>

namespace qx5 {

CSUserJobs::CSUserJobs(Changed changed)
    : jobs_({.OnInserted =
                 [changed](const TClientJob& job) {
                     // Three is the length of "CS-": "CS-ann" reports user "ann", while a job
                     // marked "HTTP-ann" is passed over.
                     if (job.vrenId.starts_with("CS-"))
                         changed(job.vrenId.substr(3), job, false);
                 },
             .OnDelete =
                 [changed](const TClientJob& job) {
                     if (job.vrenId.starts_with("CS-"))
                         changed(job.vrenId.substr(3), job, true);
                 }}) {}

std::vector<std::string> CSUserJobs::ListOf(std::string_view user) const {
    const std::string mark = MarkOf(user);
    std::vector<std::string> lines;
    for (const TClientJob& job : jobs_.Jobs()) {
        // The whole mark must match, so "ann" does not get the jobs of "anna".
        if (job.vrenId == mark)
            lines.push_back(std::to_string(job.jobId) + "~" + job.beschreib);
    }
    return lines;
}

bool CSUserJobs::IsOwn(std::string_view user, TGPID id) const {
    const std::string mark = MarkOf(user);
    return std::ranges::any_of(jobs_.Jobs(),
                               [&](const TClientJob& job) { return job.jobId == id && job.vrenId == mark; });
}

bool CSUserJobs::MayFollow(std::string_view user, const std::vector<TPartnerInfo>& visible, TGPID id) const {
    if (IsOwn(user, id))
        return true;
    const std::string keyCode = JobList().JobPartnerKeyCode(id);
    // A job without a key code is refused here; otherwise it would match a visible partner whose
    // key code is empty too.
    return !keyCode.empty() &&
           std::ranges::any_of(visible, [&](const TPartnerInfo& partner) { return partner.keyCode == keyCode; });
}

void CSUserJobs::DeleteOwn(std::string_view user, TGPID id, TJobDeleteFiles files) const {
    if (IsOwn(user, id))
        JobList().DeleteJob(files, id);
}

} // namespace qx5
