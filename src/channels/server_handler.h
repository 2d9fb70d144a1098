#pragma once

#include "channels/abstract_handler.h"
#include "platform/net/listener_backoff.h"

namespace qx5 {

/// A handler whose one server a setting switches on, as AS2's and SFTP's are. Switched off, its listener stops and
/// shows as disabled; switched on, a disabled listener starts (one that the manager has set to no state yet waits
/// for its start), and a listening one or one in error starts anew, so that
/// changed settings take effect; one in error also tries again by itself, ever less often while it keeps failing.
/// Its lines end their transfer and their thread in `DisconnectCall`, before they leave the table.
class L3ServerHandler : public L3AbstractHandler {
public:
    explicit L3ServerHandler(TMainControl& manager) : manager_(manager) {}

    void ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) final;
    void SetOptions(const TOdetCaps& options) final;
    void TimerProc() final;

protected:
    TMainControl& Manager() const { return manager_; }
    /// Whether the setting switches the server on.
    virtual bool ServerEnabled() const = 0;
    /// The listener was stopped because the server is switched off.
    virtual void ServerSwitchedOff() {}

private:
    TMainControl& manager_;
    ListenerRetry retry_; ///< the manager's thread only
};

} // namespace qx5
