#pragma once

#include "jobs/list/odet_job.h"

#include <functional>
#include <map>

namespace qx5 {

/// Where the job list keeps its jobs across a stop: it reads them once at the start and writes them after changes.
/// Called by the list with its lock held.
class JobListStore {
public:
    explicit JobListStore(Path file) : file_(std::move(file)) {}

    /// Hands each job of the file to `admit`, as it comes back after a stop, in the order of the file. A job that
    /// cannot be restored is logged and dropped; a damaged file is reported and kept aside. Writing is allowed from
    /// then on.
    void Load(const std::function<void(const JobPtr& job)>& admit);
    /// Writes the jobs, but for those being deleted, and `newcomer`, a job on its way into the list. The jobs whose
    /// graphs run (`converting`) count as unprepared. A failure is logged: the next change writes them again.
    void Save(const std::vector<JobPtr>& jobs, const std::map<TGPID, JobPtr>& converting, const TOdetJob* newcomer);

private:
    void LoadFrom(const Path& file, const std::function<void(const JobPtr& job)>& admit);
    /// A kill while the job file, or another file beside it, was written leaves its temporary file behind.
    void RemoveLeftTemporaries();
    /// A job that was being sent when the program stopped is held, failed, for the operator, who learns of it now.
    static void HoldInterrupted(TOdetJob& job);
    /// One held since an earlier start, for a stop cut its transfer off or the partner refused a file for good, is
    /// named at each start until the operator sends it again or deletes it.
    static void ReportHeld(TOdetJob& job);

    const Path file_;
    bool mayWrite_ = false; ///< not while the file is read, nor over one that could be neither read nor kept aside
};

} // namespace qx5
