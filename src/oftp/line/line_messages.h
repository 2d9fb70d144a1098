#pragma once

#include "platform/net/poll_wait.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace qx5 {

/// What other threads ask of a stream line's thread. They only post; the line thread acts.
enum class LineMsg {
    Terminate,    ///< close the connection and end the thread
    Disconnect,   ///< close the connection and tell the session
    Suspend,      ///< park until `Resume`: another thread runs the session meanwhile
    Resume,       ///< go on after `Suspend`
    LoginTimeout, ///< the caller has not logged in within its time
    SentAway,     ///< the caller has not logged in, and another caller needs its place
    Step,         ///< run a session step, also when nothing arrives
};

/// The message queue of a stream line's thread, which wakes the thread's `poll` through `Fd`. Any thread posts.
class LineMessageQueue {
public:
    void Post(LineMsg message);
    /// The oldest message, without waiting.
    std::optional<LineMsg> Take();
    /// Readable while a message may wait.
    int Fd() const { return wake_.Fd(); }
    /// Takes the wake-ups given so far; the messages stay.
    void ClearWake() { wake_.Clear(); }
    /// Wakes the thread without a message, so that it looks at its socket anew.
    void Wake() { wake_.Signal(); }
    /// Parks the calling thread, taking only messages, until `Resume` or `Terminate` comes; every other message goes
    /// to `other` meanwhile. Returns the one that ended the wait.
    LineMsg WaitForResume(std::chrono::milliseconds slice, const std::function<void(LineMsg)>& other);

private:
    std::mutex mutex_;
    std::deque<LineMsg> messages_;
    WakeEvent wake_;
};

} // namespace qx5
