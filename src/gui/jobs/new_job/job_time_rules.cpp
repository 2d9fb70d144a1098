/*
 * Decides, without touching a widget, what the time step shows and which values it starts with, so
 * the page and the step sequence share the same rules.
 */
#include "gui/jobs/new_job/job_time_rules.h"

#include "foundation/dates.h"
#include "gui/jobs/job_edit_rules.h"
#include "platform/format.h"

namespace qx5 {

TimeStepLook LookOfTimeStep(const JobTimeChoice& choice, bool standingShown) {
    const bool follows = IntervalFollowsStart(choice.repeatIndex);
    return {.repeatEnabled = choice.standingJob,
            .intervalCaption = follows ? Tr("Start standing job at") : Tr("Repeat interval"),
            .intervalFollowsStart = follows,
            .dateCaption = "  " + Format(Tr("on %s"), DateToStr(choice.startDate)),
            .dateShown = follows && standingShown};
}

Milliseconds ProposedInterval(int previousRepeatIndex) {
    using namespace std::chrono_literals;
    // Indexed by the repetition chosen before: 0 gives 30 seconds, 1 a minute and 2 an hour. An
    // index outside the table, such as -1 or 3, also gives an hour.
    constexpr Milliseconds kSpans[] = {30s, 1min, 1h};
    return previousRepeatIndex >= 0 && previousRepeatIndex < static_cast<int>(std::size(kSpans))
               ? kSpans[previousRepeatIndex]
               : Milliseconds(1h);
}

// A missing partner counts as not offering a standing job, and is tested before its type is read.
bool OffersStandingJob(TJobType kind, const TPartnerDB* partner) {
    return kind != TJobType::jtSendTestFile && partner && partner->GetPartnerType() != TPartnerType::ptAS2;
}

JobTimeChoice FreshTimeChoice(DateTime now) {
    return {.startDate = now,
            .startTime = std::chrono::floor<std::chrono::seconds>(now.TimeOfDay()),
            .standingJob = false,
            .repeatIndex = 2};
}

std::string TimeStepDescription(TJobType kind) {
    return kind == TJobType::jtSendTestFile
               ? Tr("Select the time at which to start to try to connect.")
               : Tr("Select the time at which to start to try to connect and optionally schedule further "
                    "connections.");
}

} // namespace qx5
