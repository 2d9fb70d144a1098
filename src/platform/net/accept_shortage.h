#pragma once

#include "platform/clock.h"
#include "platform/file_descriptor.h"

namespace qx5 {

/// What a listener does when the process or the system has no file descriptor left for a new call: a waiting
/// call stays readable on the listening socket, and accepting it again at once would only spin. One descriptor is
/// kept in reserve, so that the waiting call can still be taken and closed, the caller learning at once that it is
/// turned away; then the listener pauses before it accepts again. The listener's thread only.
class AcceptShortage {
public:
    static constexpr Milliseconds kPause = std::chrono::seconds(1);
    static constexpr Milliseconds kReportInterval = std::chrono::minutes(1);

    AcceptShortage();

    /// Whether an `errno` of a failed accept means that descriptors ran out.
    static bool IsShortage(int error);
    /// After such a failure on `listenSocket`: turns the first waiting caller away and starts a pause.
    void TurnAway(int listenSocket);
    /// Descriptors ran out once a call was taken: the listener pauses all the same.
    void Pause();
    /// How long the listener still waits before it accepts again; zero when it may.
    Milliseconds PauseLeft() const;
    /// True once for a shortage since the last report, and no more than once in `kReportInterval`.
    bool DueForReport();

private:
    FileDescriptor reserve_;
    SteadyTime pauseEnd_{};
    SteadyTime lastReport_{};
    bool reported_ = false;
    bool unreported_ = false;
};

} // namespace qx5
