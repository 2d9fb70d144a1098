/*
 * Translates between a stored job and the values of the edit form, and words the question asked
 * before a failed job is sent again. LoadJobEdit and SaveJobEdit are counterparts: the list index
 * is the repetition's number minus one, and both bring the interval into a single day.
 */
#include "gui/jobs/job_edit_rules.h"

#include "gui/jobs/job_rows.h"
#include "platform/format.h"

namespace qx5 {

std::vector<std::string> JobRepeatItems() {
    return {Tr("every 30 seconds"), Tr("each minute"), Tr("each hour"), Tr("daily"),
            Tr("weekly"),           Tr("monthly"),     Tr("Individual")};
}

namespace {

// Brings a span into 0 to under 24 hours. The remainder keeps the sign of the span, so a day is
// added before the second one: -1 h gives 23 h, 25 h gives 1 h, and 24 h gives 0.
Milliseconds TimeOfDay(Milliseconds span) {
    constexpr Milliseconds kDay = std::chrono::days(1);
    return ((span % kDay) + kDay) % kDay;
}

} // namespace

JobEditValues LoadJobEdit(const TJobInfo& job) {
    JobEditValues values{.startDate = job.dtNextTry.Date(),
                         .startTime = job.dtNextTry.TimeOfDay(),
                         .standingJob = job.standingJob,
                         .standingEnabled = job.standingJob || job.files.empty(),
                         .interval = TimeOfDay(job.loopIndivTime)};
    // A single job has no item in the list, so the default, daily, stays selected.
    if (job.loopFrequency != TLoopFrequency::lfSingleJob)
        values.repeatIndex = static_cast<int>(job.loopFrequency) - 1;
    if (IntervalFollowsStart(values.repeatIndex))
        values.interval = values.startTime;
    return values;
}

JobEdit SaveJobEdit(const JobEditValues& values) {
    // Date() drops any time of day in startDate, so that only startTime counts.
    const DateTime start = values.startDate.Date() + values.startTime;
    JobEdit edit{.startDateTime = start,
                 .dtNextTry = start,
                 .standingJob = values.standingJob && values.standingEnabled,
                 .loopFrequency = static_cast<TLoopFrequency>(values.repeatIndex + 1),
                 .loopIndivTime = TimeOfDay(values.interval)};
    using enum TLoopFrequency;
    // For these repetitions a standing job's start takes its time from the interval, while the
    // next try keeps startTime: with an interval of 08:00 and a startTime of 10:00, the start is
    // at 08:00 and the next try at 10:00.
    if (*edit.standingJob &&
        (*edit.loopFrequency == lfDay || *edit.loopFrequency == lfWeekly || *edit.loopFrequency == lfMonth))
        edit.startDateTime = values.startDate.Date() + TimeOfDay(values.interval);
    return edit;
}

std::optional<DialogMessage> RetryQuestion(const TJobInfo& job, bool now) {
    // Callers take an empty result as leave to go on without asking.
    if (!PreparationFailed(job.state) && job.state != TOdetJobState::jsExecFailed)
        return std::nullopt;
    // A job held after its transfer, which the program's stop cut off or the partner refused, had no preparation
    // error.
    const bool held = job.state == TOdetJobState::jsExecFailed;
    std::string text;
    if (held)
        text = now ? Tr("This job is held because its last transfer failed. Do you want to retry sending this job "
                        "now?")
                   : Tr("This job is held because its last transfer failed. Do you want to retry sending this "
                        "job?");
    else
        text = now ? Tr("This job got aborted due to an error during file preparation. Do you want to retry sending "
                        "this job now?")
                   : Tr("This job got aborted due to an error during file preparation. Do you want to retry sending "
                        "this job?");
    return DialogMessage{.title = now ? Tr("Retry sending now?") : Tr("Retry sending?"),
                         .text = text,
                         .extendedText = LastErrorDetails(job.prepareError),
                         .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                         .type = TMsgDlgType::mtError};
}

} // namespace qx5
