#pragma once

#include "common/settings/setting.h"
#include "jobs/list/replace_jobs.h"
#include "platform/clock.h"
#include "platform/main_loop.h"
#include "programs/qx5/start_sequence.h"

namespace qx5 {

/// Keeps the engine running on the main loop, with or without a window: start and stop, the one-second timer, the
/// heartbeat and the bookkeeping that follows engine events. When the engine cannot go on it quits the loop.
class EngineHost {
public:
    /// Whom the host tells; each may be empty.
    struct Listeners {
        std::function<void(DateTime time, TGPID id)> onPreprocError;
        std::function<void()> onUpdateAvailable;
        std::function<void()> onReplacementsAcknowledged; ///< every partner has the new certificate
    };

    explicit EngineHost(Listeners listeners = {});
    ~EngineHost();

    /// False when the start has failed, which has been reported. Otherwise it goes on from the main loop.
    bool Start();
    /// Stops whatever has started. Call it after the main loop has ended.
    void Stop();

private:
    bool DataIsCurrent();
    bool Succeeded(const std::optional<StartFailure>& failure);
    void Started();
    void TimerProc();
    void ReceiptReceived();
    void ShutdownApplication(TShutdownReasons reason);

    const Listeners listeners_;
    StartSequence sequence_;
    SteadyTime statTimer_;
    SteadyTime heartbeatTimer_;
    std::optional<MainLoop::TimerId> timer_;
    std::vector<Subscription> hooks_;
    ModuleRegistration module_;
};

} // namespace qx5
