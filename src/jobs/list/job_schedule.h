#pragma once

#include "common/settings/setting.h"
#include "jobs/list/job_preparation.h"

#include <functional>
#include <map>

namespace qx5 {

/// Whether the job waits, idle, for the transport, and its time has come.
bool IsDue(const TOdetJob& job, TL3Type l3Type, DateTime now);
/// How long the list may wait before the next idle job is due: `longest` at most.
Milliseconds TimeToNextJob(const std::vector<JobPtr>& jobs, DateTime now, Milliseconds longest);

/// When a job for owed receipts is due (`EERPJobStart`).
inline constexpr Setting<int> kEERPSending{"Odette|General|EERPSending", 0};
/// When a job for owed receipts is due, by the setting `kEERPSending`: 0 at once, 1 and 2 in as many hours, 3 at the
/// next quarter of the day, 4 at the next half, 5 at midnight. A boundary that has only just passed still counts.
DateTime EERPJobStart(DateTime now, int sending);

/// The sending slots, one for each transport, and the picking of the jobs that are due into them, where the channel
/// manager takes them. A VIP job displaces an ordinary one and keeps its slot; a standing job collects its files
/// before it goes. The job list calls it with its lock held, and hears through `Host` of each change.
class JobSchedule {
public:
    struct Host {
        std::function<void(TJobListAction action, const TOdetJob& job)> changed;
        std::function<TJobPrepareResult(TOdetJob& job)> prepare;
        /// Splits a job whose transport carries one file at a time.
        std::function<void(TOdetJob& job)> split;
    };

    explicit JobSchedule(Host host) : host_(std::move(host)) {}

    /// Fills the slots from `jobs`, and gives whether a job has newly come to wait.
    bool Fill(const std::vector<JobPtr>& jobs);
    /// The job that waits in the transport's slot, or null.
    JobPtr Waiting(TL3Type l3Type) const;
    /// Empties the job's slot, if the job holds it.
    void Leave(const TOdetJob& job);

private:
    bool FillSlot(const std::vector<JobPtr>& jobs, TL3Type l3Type);
    /// Collects the files of a standing job, and gives whether the job can run now.
    bool PrepJob(const std::vector<JobPtr>& jobs, TOdetJob& job);

    const Host host_;
    std::map<TL3Type, JobPtr> slots_; ///< the next job of each transport
};

} // namespace qx5
