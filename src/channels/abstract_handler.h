#pragma once

#include "channels/abstract_line.h"
#include "channels/channel_lock.h"
#include "common/transfer/transport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qx5 {

class TOdetJob;
class TMainControl;

/// One per transport type, owned by the channel manager: listens for calls and makes lines for outgoing ones.
///
/// Threads: the manager makes handlers, sets their options and starts their listeners on the main thread; it calls
/// `CreateActiveLine`, `InitializeActiveConnection` and `TimerProc` on its own thread. All of these, and every listen
/// state it sets (which may stop a listener), it calls inside the channel lock; `ReleaseChannel` it calls outside it,
/// once it has found the line in its table under it. A listener thread hands
/// each accepted line to `TMainControl::AddPassiveChannel` while it holds the channel lock, which it waits for with
/// `ChannelLock::LockUnlessStopped`; that lock is what orders the start of a line (which sets its thread) before its
/// release (which joins it). The manager frees handlers outside the lock.
///
/// A handler must: make lines in `CreateActiveLine` (or none); start its own sessions in the two `Initialize…`
/// calls; admit an accepted caller only when its listener's `CallerAdmission` has a place for it; register every
/// accepted line with `AddPassiveChannel`, and have its session claim a channel with `ClaimChannel` once the caller
/// has logged in; call
/// `StartDeallocateLine` when a line's connection has ended; in `ReleaseChannel` end the line's thread and call
/// `RemoveChannel(line, false)` exactly once; report listener states through `SetListenState`; and leave
/// `ConnSuccess` true on a line whose transmission succeeded.
class L3AbstractHandler {
public:
    L3AbstractHandler() = default;
    L3AbstractHandler(const L3AbstractHandler&) = delete;
    L3AbstractHandler& operator=(const L3AbstractHandler&) = delete;
    virtual ~L3AbstractHandler() = default;

    virtual TL3Type GetL3Type() const = 0;
    virtual int GetListenPort() const { return listenPort_; }
    /// True for a handler that may listen only once the certificate database is fully initialised.
    virtual bool GetSecurityNeeded() const { return false; }
    /// The most connections the transport can carry at once, where more than its channel setting bounds them (the
    /// B channels of ISDN controllers). The manager makes no more channels of the type than that.
    virtual std::optional<int> ChannelLimit() const { return std::nullopt; }

    /// A line for an outgoing call, or none when it cannot be made.
    virtual std::unique_ptr<L3AbstractLine> CreateActiveLine(const NetWorkParams& partner, TGPID jobId) = 0;
    /// Frees the session of a line that has left the channel table.
    virtual void FinalizeConnection(L3AbstractLine& line) = 0;
    /// Makes the session of an outgoing line and starts the line.
    virtual void InitializeActiveConnection(L3AbstractLine& line, const TOdetCaps& options,
                                            std::shared_ptr<TOdetJob> job, TMainControl& manager) = 0;
    /// Makes the session of an accepted line and starts the line.
    virtual void InitializePassiveConnection(L3AbstractLine& line, const TOdetCaps& options, TMainControl& manager) = 0;
    /// Stops the line's thread and calls the manager's `RemoveChannel` for it once; the line is then freed.
    virtual void ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) = 0;

    /// A repeated state is not reported, nor a repeated error with the same code and text; stopping or disabling a
    /// listener that starts or listens stops it first; `lsInitializing` is never reported.
    virtual void SetListenState(TListenState state, const std::string& text, int code);
    void SetListenStateProperty(TListenState state) { SetListenState(state, "", 0); }
    TListenState ListenState() const { return listenState_; }

    virtual void SetOptions(const TOdetCaps& options) = 0;
    /// These return at once.
    virtual void StartListening() = 0;
    virtual void StopListening() = 0;
    /// Called by the manager thread on every idle turn.
    virtual void TimerProc() {}

protected:
    void SetListenPort(int port) { listenPort_ = port; }

private:
    // The listener thread and the main thread both set the state. Taken after the channel lock and before the
    // handler's own locks, which `StopListening` may take.
    std::mutex stateMutex_;
    std::atomic<TListenState> listenState_ = TListenState::lsUnknown;
    int lastListenErrorCode_ = 0;
    std::string lastListenErrorText_;
    int listenPort_ = 0;
};

/// The channel manager as handlers, lines and sessions see it.
class TMainControl {
public:
    virtual ~TMainControl() = default;

    /// The free channels of the type, for one who holds the channel lock (a handler entry that the manager calls
    /// inside it, or a listener step).
    virtual int GetFreeChannelLocked(TL3Type type) = 0;
    /// Registers an accepted line and starts its session through the handler's `InitializePassiveConnection`.
    /// The caller holds no channel until it has logged in and its session has claimed one with `ClaimChannel`;
    /// the result says whether a channel of the line's type is free now.
    virtual bool AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line,
                                   ChannelLockHeld held) = 0;
    /// Once an accepted caller has logged in: gives its line a channel. False when none is free; the session then
    /// refuses the call ("Please retry later."). A manager that gave the channel with `AddPassiveChannel` already
    /// says whether it did.
    virtual bool ClaimChannel(L3AbstractLine& line) { return !line.Reject(); }
    /// Unregisters the line, books its job's result and finalises its session.
    virtual void RemoveChannel(L3AbstractLine& line, bool immediatelyRetry) = 0;
    /// Asks for the line's release, which runs later on the manager thread.
    virtual void StartDeallocateLine(L3AbstractLine& line) = 0;
    /// Releases a stuck or dead line at once, on the caller's thread.
    virtual void LineTimeout(L3AbstractLine& line, TTimeoutError reason) = 0;
    /// Whether an ISDN caller may be let in: while ISDN channels are short, only partners who keep a channel for
    /// themselves may. A refused caller is logged as a connection of its own.
    virtual bool ISDNCheckVIPCaller(TL3Type /*type*/, const std::string& /*caller*/, const std::string& /*called*/,
                                    ChannelLockHeld /*held*/) {
        return true;
    }
};

} // namespace qx5
