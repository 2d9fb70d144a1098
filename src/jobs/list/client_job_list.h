#pragma once

#include "common/subscription.h"
#include "common/transfer/job_info.h"

#include <shared_mutex>

namespace qx5 {

class TOdetJob;

/// What a remote client learns of a job.
struct TClientJob {
    std::int32_t handle = 0; ///< the low bits of the job's id
    std::string beschreib;   ///< the partner's name
    std::string vrenId;
    DateTime dtNextTry;
    TOdetJobState state = TOdetJobState::jsIdle;
    TGPID jobId = 0; ///< whole
    std::string keyCode;
};

/// A copy of the job list that follows it, for readers who must not touch the jobs. It fills shortly after it is made.
class TClientJobList {
public:
    /// They run on the job list's thread, after its change and without its lock. What they throw is dropped.
    struct Handlers {
        std::function<void(const TClientJob&)> OnInserted{}, OnChanged{}, OnDelete{};
    };

    explicit TClientJobList(Handlers handlers);

    /// For any thread.
    std::vector<TClientJob> Jobs() const;

private:
    void OnJobListCopy(TJobListAction action, const TOdetJob& job);
    /// Gives whether anything changed.
    bool Apply(TJobListAction action, const TClientJob& entry);

    const Handlers handlers_;
    mutable std::shared_mutex barrier_;
    std::vector<TClientJob> jobs_;
    Subscription subscription_;
};

} // namespace qx5
