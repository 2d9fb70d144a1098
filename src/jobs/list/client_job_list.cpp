#include "jobs/list/client_job_list.h"

#include "jobs/list/job_list.h"

namespace qx5 {

using enum TJobListAction;

TClientJobList::TClientJobList(Handlers handlers)
    : handlers_(std::move(handlers)),
      subscription_(JobList().AddActionHandler(
          true, [this](TJobListAction action, const TOdetJob& job, bool) { OnJobListCopy(action, job); })) {}

std::vector<TClientJob> TClientJobList::Jobs() const {
    const std::shared_lock lock(barrier_);
    return jobs_;
}

bool TClientJobList::Apply(TJobListAction action, const TClientJob& entry) {
    const std::lock_guard lock(barrier_);
    const auto known = std::ranges::find(jobs_, entry.handle, &TClientJob::handle);
    if (action == jlaJobInserted)
        jobs_.push_back(entry);
    else if (action == jlaJobChanged && known != jobs_.end())
        *known = entry;
    else if (action == jlaJobRemoved && known != jobs_.end())
        jobs_.erase(known);
    else
        return false;
    return true;
}

void TClientJobList::OnJobListCopy(TJobListAction action, const TOdetJob& job) {
    const TClientJob entry{static_cast<std::int32_t>(job.jobID),
                           job.PartnerName(),
                           job.vrenJobNr,
                           job.dtNextTry,
                           job.state,
                           job.jobID,
                           job.keyCode};
    const auto& handler = action == jlaJobInserted  ? handlers_.OnInserted
                          : action == jlaJobChanged ? handlers_.OnChanged
                                                    : handlers_.OnDelete;
    try {
        if (Apply(action, entry) && handler)
            handler(entry);
    } catch (const std::exception&) {
        // A client's trouble must not upset the job that is being booked.
    }
}

} // namespace qx5
