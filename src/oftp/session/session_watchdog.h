#pragma once

#include "channels/abstract_line.h"
#include "platform/clock.h"

#include <chrono>
#include <optional>

namespace qx5 {

/// The deadlines that one OFTP line is held to, judged whenever the manager thread looks at the line (about twice a
/// second), on the program's steady clock. It owns its state and touches nothing else: it is told what the line shows
/// at each look and answers what the manager should do. It never steps the session; at most it asks the line thread
/// to run a step.
class SessionWatchdog {
public:
    /// What the line shows at one look.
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

    /// Counted from the first look. A line thread that does not run is believed to have ended only this long after
    /// it: before, it may not have started yet.
    static constexpr std::chrono::seconds kThreadEndBelievedAfter{1};
    /// Counted from the first look. The protocol's time-out is judged only this long after it: the start has its own.
    static constexpr std::chrono::milliseconds kTimeOutJudgedAfter{7500};
    /// A step that still runs this long after the protocol's time-out ran out hangs.
    static constexpr int kStepHangsAfterSeconds = 60;
    /// A line whose time-out ran out and that was asked for steps for longer than this, outside of them, without
    /// ending its session is given up as waiting. The time that it spends inside steps does not count.
    static constexpr std::chrono::seconds kAskedForStepsAtMost{10};

    Verdict Turn(const Look& line);
    /// A verdict to give up was given: the line is the manager's now.
    bool GaveUp() const { return gaveUp_; }

private:
    Verdict GiveUp(TTimeoutError reason);

    std::optional<SteadyTime> firstLook_;
    std::optional<SteadyTime> askedLook_;         ///< the last look since the first that asked for a step
    std::chrono::steady_clock::duration asked_{}; ///< outside of steps, since the first look that asked for a step
    bool gaveUp_ = false;
};

} // namespace qx5
