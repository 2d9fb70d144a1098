#pragma once

#include "common/dialogs/dialog_back.h"
#include "common/transfer/job_info.h"
#include "jobs/list/job_list.h"

namespace qx5 {

/// The items of the form's "Repeat" list; item i stands for the repetition i + 1.
std::vector<std::string> JobRepeatItems();
inline constexpr int kRepeatDaily = 3;
inline constexpr int kRepeatIndividual = 6;

/// What the job edit form shows and the operator changes there. Times of day are spans since midnight.
struct JobEditValues {
    DateTime startDate;       ///< its date part counts
    Milliseconds startTime{}; ///< "Next connection attempt at:"
    bool standingJob = false;
    bool standingEnabled = true; ///< a single job with files stays single
    int repeatIndex = kRepeatDaily;
    Milliseconds interval{}; ///< of "Individual", else the standing job's time of day
};

JobEditValues LoadJobEdit(const TJobInfo& job);
/// The start time that the interval picker follows while the repetition is not "Individual".
inline bool IntervalFollowsStart(int repeatIndex) {
    return repeatIndex != kRepeatIndividual;
}
/// What OK writes into the job.
JobEdit SaveJobEdit(const JobEditValues& values);

/// The question before sending a failed job again, for a job that stopped in an error or in an interrupted transfer;
/// none for any other. `now` marks the edit form's variant of the text.
std::optional<DialogMessage> RetryQuestion(const TJobInfo& job, bool now);

} // namespace qx5
