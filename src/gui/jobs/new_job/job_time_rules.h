#pragma once

#include "gui/jobs/new_job/new_job_rules.h"

#include <string>

namespace qx5 {

/// How the time step shows a choice: whether the repetition controls are live, and what stands beside them.
struct TimeStepLook {
    bool repeatEnabled = false;
    std::string intervalCaption;
    bool intervalFollowsStart = true; ///< shaded, showing the start time
    std::string dateCaption;
    bool dateShown = false;
};

/// The look of `choice`; `standingShown` when the step offers a standing job at all.
TimeStepLook LookOfTimeStep(const JobTimeChoice& choice, bool standingShown);

/// The interval that "custom interval" proposes when it is chosen after `previousRepeatIndex`: that repetition's span
/// where a day holds it (30 seconds, a minute, an hour), else an hour; never the time of day the picker showed.
Milliseconds ProposedInterval(int previousRepeatIndex);

/// A standing job is offered, except for a test file and for an AS2 partner, whose jobs run once.
bool OffersStandingJob(TJobType kind, const TPartnerDB* partner);

/// What the time step takes when it is shown afresh: now, once, and "each hour" should it become a standing job.
JobTimeChoice FreshTimeChoice(DateTime now);

std::string TimeStepDescription(TJobType kind);

} // namespace qx5
