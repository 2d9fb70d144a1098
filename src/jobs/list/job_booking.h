#pragma once

#include "common/settings/setting.h"
#include "jobs/list/odet_job.h"

#include <functional>

namespace qx5 {

/// Whether a job that keeps failing stops after `kLimitedTriesValue` tries.
inline constexpr Setting<bool> kLimitedTries{"Odette|ExtCtrl|LimitedTries", false};
inline constexpr Setting<int> kLimitedTriesValue{"Odette|ExtCtrl|LimitedTriesValue", 10};

/// The limit of tries, when the failure that is about to be booked for the job reaches it.
std::optional<int> DialLimitOf(const TOdetJob& job);

/// Books what became of a job's transfer: the job is done, a standing one waits for its next run, or the job waits for
/// its next try or for the operator. The job list calls it with its lock held, and hears through `Host` of each
/// change.
class JobBooking {
public:
    struct Host {
        std::function<void(TJobListAction action, const TOdetJob& job)> changed;
        /// Takes a job that is done out of the list.
        std::function<void(TOdetJob& job)> remove;
    };

    explicit JobBooking(Host host) : host_(std::move(host)) {}

    void Success(TOdetJob& job);
    void Failure(TOdetJob& job, bool immediateRetry);
    /// Lets go of the files that receipts booked; true when that has done the job.
    bool DropDelivered(TOdetJob& job);

private:
    void Finish(TOdetJob& job);
    bool HoldInvalidFiles(TOdetJob& job);
    void ResetStandingJob(TOdetJob& job);

    const Host host_;
};

} // namespace qx5
