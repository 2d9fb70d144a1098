#pragma once

#include "common/oplog/sys_watch.h"
#include "foundation/login_throttle.h"
#include "platform/net/failure_tally.h"
#include "platform/net/http_server.h"
#include "platform/services.h"
#include "web/dispatcher.h"
#include "web/request_loop.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <set>
#include <thread>

namespace qx5 {

/// Where the web server finds its files and keeps its uploads, and how it listens.
struct THTTPServerConfig {
    bool autoStartServer = false;
    Path httpBaseDir; ///< holds "templates" and "wwwroot"
    int port = 8080;
    Milliseconds sessionTimeOut{1200000};
    Path tempDirRoot;
    std::string listenAddress; ///< empty for every address
    UploadSpace::Limits uploads;
    int sessionsPerUser = 10;               ///< logged in at once
    std::shared_ptr<ListenerFaults> faults; ///< failures that a test makes the listener meet; none in the program
    /// Connection threads that, their call served, wait a while for the next one instead of ending: a burst of calls
    /// then finds threads ready, and the listener need not make one for each call.
    std::size_t idleThreads = 256;

    Path TemplateDir() const { return httpBaseDir / "templates"; }
    Path WWWRoot() const { return httpBaseDir / "wwwroot"; }
    /// From the settings, with the shipped files below the program's folder.
    static THTTPServerConfig FromSettings();
};

/// The program's web server: the listener, a thread per connection, the sessions and the modules. It follows the
/// settings "Active" and "Port" while it runs. A connection's thread is one that waits for calls, or one made for the
/// call when none waits: a call never waits for another call's thread.
///
/// Locks: `mutex_` guards the listener and the connection set, `poolMutex_` the waiting threads and the calls handed to
/// them; neither is held while a request runs, nor both at once.
class TODHTTPServer {
public:
    /// Callers of one address whose request has not been read yet, at most. A browser opens about six connections
    /// at once, some of them ahead of need, and an office behind one address holds several browsers; over HTTPS each
    /// keeps its place for the handshake too. Callers who say nothing stay bounded by the places of all addresses
    /// together, which a caller from a less busy address takes from the busiest. Callers beyond, from an office behind
    /// one address, are held without a thread until their address has a place again, up to their request's deadline,
    /// while all the listener's connections stay within its bound.
    static constexpr std::size_t kWaitingPerAddress = 32;

    /// `registerModules` adds the modules; the program's own by default.
    explicit TODHTTPServer(THTTPServerConfig config, std::function<void(TModuleController&)> registerModules = {});
    ~TODHTTPServer();
    TODHTTPServer(const TODHTTPServer&) = delete;
    TODHTTPServer& operator=(const TODHTTPServer&) = delete;

    /// Listens when "Active" is set; failures are logged and leave it stopped.
    void Start();
    void Stop();
    bool Running() const;
    /// 0 while stopped.
    int Port() const;
    /// Applies changes of "Active" and "Port".
    void OptionsChanged();

    TModuleController& ModuleController() { return modules_; }
    TServerSessionController& Sessions() { return sessions_; }
    int SessionCount() const { return sessions_.SessionCount(); }
    const THTTPServerConfig& Config() const { return config_; }
    /// Removes what earlier sessions left in the temporary root.
    void ClearServerTemp();
    /// For tests: the connection threads that wait for a call.
    std::size_t WaitingThreads();

private:
    struct Listener;
    /// Makes the server's operation the calling thread's current one, unless it is already.
    OperationScope OnServerOperation() const;
    /// Ends it in the session controller and removes what it left in the temporary root.
    void SessionEnded(const std::string& sessionId, bool loggedIn);
    std::shared_ptr<const TlsServerConfig> ServerTls(bool& withoutCertificate);
    /// Until stopped: a failure is reported, and the listener backs off and takes calls again.
    void AcceptLoop(Listener& listener, std::stop_token stop);
    /// A connected caller that has no place yet.
    struct Caller {
        FileDescriptor socket;
        std::string address;
        SteadyTime deadline; ///< for its request
    };
    /// An admitted call on its way to a connection thread.
    struct Call {
        FileDescriptor socket;
        AdmissionTicket admission;
        std::shared_ptr<const TlsServerConfig> tls;
        bool refuse = false;
        SteadyTime deadline{};             ///< for its request
        const LoginRoom* logins = nullptr; ///< where its login waits for its turn
    };

    /// Takes one call, if one comes, and starts its thread, holds it, or turns it away.
    void AcceptCall(Listener& listener);
    /// Gives each held caller whose address has a place again its thread, and turns away those whose time is up.
    void AdmitHeld(Listener& listener);
    /// The call of `caller` with its place, counted as running; none when it has none.
    std::optional<Call> Admitted(Listener& listener, Caller& caller, const AdmissionLimits& limits,
                                 std::optional<CallerAdmission::Refusal>& refusal);
    /// Hands admitted calls to threads; a call whose thread cannot start ends, and the first such failure is thrown.
    void StartCalls(std::vector<Call> calls);
    void Serve(Call call);

    /// Gives the call to a waiting thread, or starts one for it; throws when no thread can be started.
    void Hand(Call call);
    /// A connection thread: serves its call, then the calls handed to it while it waits.
    void Work(Call call);
    /// Once no call has come for a second and no thread serves one, what the calls before used goes back to the
    /// system: once after each run of calls, by one of the waiting threads.
    void RestAfterCalls();

    THTTPServerConfig config_;
    OperationScope operation_; ///< "HTTP", which the transfer protocol follows
    TServerSessionController sessions_;
    WebContext context_;
    TModuleController modules_;
    HttpSessionList httpSessions_;
    UploadSpace uploads_;
    std::unique_ptr<TWebDispatcher> dispatcher_;
    std::unique_ptr<RequestLoopContext> loopContext_;
    TThreadedTimer expiry_;

    mutable std::mutex mutex_;
    std::unique_ptr<Listener> listener_;
    std::set<HttpServerConnection*> connections_;
    std::condition_variable connectionsDone_;
    int running_ = 0;
    FailureTally failedConnections_;

    std::mutex poolMutex_;
    std::condition_variable callWaiting_; ///< a call was handed over, or the server ends
    std::condition_variable workerEnded_;
    std::deque<Call> calls_;
    std::size_t waitingWorkers_ = 0;
    int workers_ = 0;
    bool ending_ = false;
    std::atomic<SteadyTime> lastRelease_{};
    std::atomic<SteadyTime> lastCall_{};
};

/// The one server of the program; null while the start-up module is stopped.
TODHTTPServer* HTTPServer();

/// Registers the start-up modules "HTTPServer" and "HTTP_Q5XMONITOR".
void RegisterWeb(Services& services);

} // namespace qx5
