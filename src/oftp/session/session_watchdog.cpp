#include "oftp/session/session_watchdog.h"

namespace qx5 {

SessionWatchdog::Verdict SessionWatchdog::Turn(const Look& line) {
    if (gaveUp_)
        return {};
    const SteadyTime now = SteadyNow();
    const auto since = now - firstLook_.value_or(now);
    if (!firstLook_)
        firstLook_ = now;
    if (!line.threadRunning)
        return since < kThreadEndBelievedAfter ? Verdict{} : GiveUp(TTimeoutError::ThreadTerminated);
    if (since < kTimeOutJudgedAfter || line.secondsTimedOut < 1)
        return {};
    if (line.stepRunning) {
        // The line thread is inside a step and sees the time-out when it comes out; one that never does hangs. The
        // time since the last look is the step's, and does not count as asked for.
        if (askedLook_)
            askedLook_ = now;
        return line.secondsTimedOut >= kStepHangsAfterSeconds ? GiveUp(TTimeoutError::ThreadHangs) : Verdict{};
    }
    if (askedLook_)
        asked_ += now - *askedLook_;
    askedLook_ = now;
    if (asked_ > kAskedForStepsAtMost)
        return GiveUp(TTimeoutError::ThreadWaits);
    return {Action::AskForStep};
}

SessionWatchdog::Verdict SessionWatchdog::GiveUp(TTimeoutError reason) {
    gaveUp_ = true;
    return {Action::GiveUp, reason};
}

} // namespace qx5
