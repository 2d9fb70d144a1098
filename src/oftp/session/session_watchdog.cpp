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
        // The line thread is inside a step and sees the time-out when it comes out; one that never does hangs.
        lastAsked_.reset();
        return line.secondsTimedOut >= kStepHangsAfterSeconds ? GiveUp(TTimeoutError::ThreadHangs) : Verdict{};
    }
    if (lastAsked_)
        asked_ += now - *lastAsked_;
    if (asked_ > kAskedForStepsAtMost)
        return GiveUp(TTimeoutError::ThreadWaits);
    lastAsked_ = now;
    return {Action::AskForStep};
}

SessionWatchdog::Verdict SessionWatchdog::GiveUp(TTimeoutError reason) {
    gaveUp_ = true;
    return {Action::GiveUp, reason};
}

} // namespace qx5
