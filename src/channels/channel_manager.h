#pragma once

#include "channels/abstract_handler.h"
#include "channels/channel_lock.h"
#include "channels/channel_table.h"
#include "channels/isdn_channel_rules.h"
#include "common/subscription.h"
#include "foundation/message_queue.h"
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace qx5 {

class L3HandlerRegistry;

/// The running program's channel lock (see `ChannelLock` for its order).
ChannelLock& ChannelProtect();

/// The one owner of every transport of the running program: it makes one handler per transport from the registry,
/// keeps the table of running connections, starts the listeners once the program is ready, starts a line for each
/// due job while a channel of its transport is free, releases lines whose connection has ended and books each job's
/// result.
///
/// Its thread ("QX5 - ManagerThread") wakes for a release, a new due job or a freed channel, and at the latest every
/// 500 ms for the steps of lines and handlers. Handlers, lines and sessions reach it through `TMainControl`.
///
/// Lines belong to the manager from `AddPassiveChannel` or `CreateActiveLine` on. A line that `RemoveChannel` has
/// taken out of the table stays alive until the handler's `ReleaseChannel` has returned; the manager's thread then
/// has the handler finalise its session and frees it.
class TChannelHandler final : public TMainControl {
public:
    /// `stopWait` bounds how long a stop waits for the thread to end.
    explicit TChannelHandler(const L3HandlerRegistry& registry,
                             std::chrono::milliseconds stopWait = std::chrono::seconds(5));
    ~TChannelHandler() override;

    // Start and stop, main thread

    /// Makes the handlers, none listening yet, and starts the thread, which takes jobs from the first idle turn on.
    void Start();
    /// Takes new session options and hands them to every handler. Listeners do not start here.
    void SetOdetteOptions(const TOdetCaps& caps);
    /// Builds the channel table from the configured counts and starts every listener that is wanted and needs no
    /// security; the others wait for `SecurityFullyInitialized`.
    void RegistrationLoaded();
    void SecurityFullyInitialized();
    /// The transports whose listeners will report a first state, which the end of the start waits for.
    TL3TypeSet AwaitedListeners() const;
    /// Every second: checks that the thread still answers. One that does not is reported once, asked to end, and
    /// `Hung` holds until it has ended; a new thread then releases every connection, makes the handlers anew and
    /// takes jobs again. A thread that never ends is left alone (nothing may be killed), and the log says that only a
    /// restart of the program starts jobs again.
    void TimerProc();
    bool Hung() const { return hung_; }
    /// Ends the thread, then every connection (each job still running is booked as failed) and every handler.
    /// A thread that has not ended within the stop's bound is left behind, and with it every connection, since it
    /// may hold the channel lock: the window and the log say that the program must be restarted, and the manager
    /// must then outlive the program (`Abandoned`).
    void RemoveAllChannels();
    bool Abandoned() const { return abandoned_; }
    /// True when no line is registered.
    bool AllIdle();

    // Any thread

    /// Aborts the connection that works for the job, if one does.
    void ShutdownChannel(TGPID jobId);
    /// Slots of the type in the table.
    int ChannelCount(TL3Type type);
    /// Slots of the type that no line holds.
    int GetFreeChannel(TL3Type type);
    /// Lines registered, in the table and beyond it.
    int LineCount();
    /// The handler of a type, or null. Its life ends with `RemoveAllChannels`. Not inside the channel lock.
    L3AbstractHandler* Handler(TL3Type type);

    // TMainControl

    bool AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line,
                           ChannelLockHeld held) override;
    bool ClaimChannel(L3AbstractLine& line) override;
    void RemoveChannel(L3AbstractLine& line, bool immediatelyRetry) override;
    void StartDeallocateLine(L3AbstractLine& line) override;
    void LineTimeout(L3AbstractLine& line, TTimeoutError reason) override;
    bool ISDNCheckVIPCaller(TL3Type type, const std::string& caller, const std::string& called,
                            ChannelLockHeld held) override;

private:
    struct Release {
        L3AbstractLine* line;
        TTimeoutError reason;
    };
    struct TestAlive {
        std::uint32_t counter;
    };
    using Message = std::variant<Release, TestAlive>;
    enum class StartupStatus { securityReady, optionsLoaded, regLoaded };

    void RecreateChannels();
    void StartListener();
    void SetListenStates();
    void StartThread(bool recover);
    /// On a thread that replaces a hung one.
    void Recover();
    /// Releases every line of every handler with `reason`, then drops the handlers. Jobs are booked on the way.
    void ReleaseAll(TTimeoutError reason);
    bool ListenerWanted(TL3Type type) const;
    void Run(const std::stop_token& stop);
    void Handle(const Message& message);
    void IdleTurn();
    void CallLineTimerProcs();
    void TestNewJobs();
    void StartJob(L3AbstractHandler& handler);
    void ReleaseLine(L3AbstractLine* line, TTimeoutError reason);
    int GetFreeChannelLocked(TL3Type type) override;
    IsdnChannelUse IsdnUse() const;
    /// `Handler` for one who holds the channel lock.
    L3AbstractHandler* FindHandler(TL3Type type) const;
    void BookResult(const L3AbstractLine& line, bool immediatelyRetry);
    /// Finalises and frees the lines that have left the table. Never inside the channel lock.
    void Sweep();
    void AbandonThread();

    const L3HandlerRegistry& registry_;

    // Under ChannelProtect
    ChannelTable channels_;
    std::vector<std::unique_ptr<L3AbstractHandler>> handlers_; ///< in `TL3Type` order
    TOdetCaps odetCaps_;
    IsdnChannelRules isdnRules_;
    std::set<StartupStatus> startup_;
    std::atomic<bool> isDeallocating_ = false;

    std::mutex sweepMutex_;
    std::vector<std::pair<TL3Type, std::unique_ptr<L3AbstractLine>>> removed_;

    TBasicSyncQueue<Message> queue_;
    std::atomic<std::uint32_t> counter_ = 0; ///< the last number that the thread echoed
    std::uint32_t threadCount_ = 0;          ///< the last number sent to it
    int aliveTimer_ = 0;
    std::atomic<bool> hung_ = false;
    std::atomic<bool> threadEnded_ = false;
    std::future<void> threadDone_;
    const std::chrono::milliseconds stopWait_;
    bool abandoned_ = false;
    std::atomic<bool> jobWaiting_ = false;
    Subscription onShutdownLine_;
    Subscription onJobWaiting_;
    std::jthread thread_;
};

/// The manager of the running program, or null before the module "MANAGER" has made it.
TChannelHandler* FindChannelManager();
TChannelHandler& ChannelManager();

} // namespace qx5
