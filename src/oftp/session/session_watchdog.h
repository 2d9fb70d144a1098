#pragma once

#include "channels/abstract_line.h"

namespace qx5 {

/// The deadlines that one OFTP line is held to, judged on the manager thread's idle turns (about two a second). It
/// owns its state and touches nothing else: it is told what the line shows at each turn and answers what the
/// manager should do. It never steps the session; at most it asks the line thread to run a step.
class SessionWatchdog {
public:
    /// What the line shows at one turn.
    struct Look {
        bool threadRunning = false;
        bool stepRunning = false; ///< the line thread is inside a session step
        int secondsTimedOut = 0;  ///< since the protocol's time-out ran out; 0 while it has not
    };

    enum class Action {
        None,
        /// The protocol's time-out has run out: the line thread is asked for a step, which ends the session.
        AskForStep,
        /// The line is given up, for `Verdict::reason`: the manager releases it.
        GiveUp,
    };
    struct Verdict {
        Action action = Action::None;
        TTimeoutError reason = TTimeoutError::NoTimeout;
        bool operator==(const Verdict&) const = default;
    };

    /// A line thread that does not run is believed to have ended only from this turn of the session on: before, it
    /// may not have started yet.
    static constexpr int kThreadEndBelievedFromTurn = 3;
    /// The protocol's time-out is judged only from this turn on (about eight seconds): the start has its own.
    static constexpr int kTimeOutJudgedFromTurn = 16;
    /// A step that still runs this long after the time-out ran out hangs.
    static constexpr int kStepHangsAfterSeconds = 60;
    /// A session whose time-out ran out has this many turns (about ten seconds) to end after its line was asked for
    /// a step; then the line is given up as waiting.
    static constexpr int kTurnsToEndAfterTimeOut = 21;

    Verdict Turn(const Look& line);
    /// A verdict to give up was given: the line is the manager's now.
    bool GaveUp() const { return gaveUp_; }

private:
    Verdict GiveUp(TTimeoutError reason);

    int turns_ = 0;         ///< turns of this session so far
    int turnsTimedOut_ = 0; ///< turns since the time-out ran out in which the line was asked for a step
    bool gaveUp_ = false;
};

} // namespace qx5
