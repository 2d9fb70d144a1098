#include "oftp/session/session_watchdog.h"

namespace qx5 {

SessionWatchdog::Verdict SessionWatchdog::Turn(const Look& line) {
    if (gaveUp_)
        return {};
    ++turns_;
    if (!line.threadRunning)
        return turns_ < kThreadEndBelievedFromTurn ? Verdict{} : GiveUp(TTimeoutError::ThreadTerminated);
    if (turns_ < kTimeOutJudgedFromTurn || line.secondsTimedOut < 1)
        return {};
    if (line.stepRunning) {
        // The line thread is inside a step and sees the time-out when it comes out; one that never does hangs.
        return line.secondsTimedOut >= kStepHangsAfterSeconds ? GiveUp(TTimeoutError::ThreadHangs) : Verdict{};
    }
    if (turnsTimedOut_ >= kTurnsToEndAfterTimeOut)
        return GiveUp(TTimeoutError::ThreadWaits);
    ++turnsTimedOut_;
    return {Action::AskForStep};
}

SessionWatchdog::Verdict SessionWatchdog::GiveUp(TTimeoutError reason) {
    gaveUp_ = true;
    return {Action::GiveUp, reason};
}

} // namespace qx5
