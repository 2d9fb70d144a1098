#include "web/server/web_server.h"

#include "common/errors/network_errors.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/protocol_patterns.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "platform/net/blocking_tcp.h"
#include "platform/net/listener_backoff.h"
#include "platform/network_info.h"
#include "platform/system/allocator.h"
#include "platform/system_info.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "users/remote_user_db.h"
#include "web/server/register_modules.h"
#include "web/session_folders.h"
#include "web/web_settings.h"

#include <algorithm>
#include <exception>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <variant>

namespace qx5 {
namespace {

// The protocol versions as TLS numbers them (RFC 8446, B.1 and its predecessors).
constexpr int kTls11 = 0x0302;
constexpr int kTls12 = 0x0303;
constexpr int kTls13 = 0x0304;
/// What a connection costs: its socket, and the event queue of its wait with its two descriptors.
constexpr int kDescriptorsEach = 4;
constexpr auto kAcceptWait = std::chrono::milliseconds(250);
/// How long a connection thread waits for its next call before it ends.
constexpr auto kWorkerWait = std::chrono::seconds(30);
/// How long no call must have come before the memory of earlier ones is given back.
constexpr auto kQuietBeforeRelease = std::chrono::seconds(1);

TODHTTPServer* theServer = nullptr;

} // namespace

namespace {

/// The bounds of the web listener as the descriptors that the process may open are now.
ListenerBounds WebBounds() {
    return BoundsFor(kDescriptorsEach, AdmissionLimits{.perAddress = TODHTTPServer::kWaitingPerAddress});
}

} // namespace

struct TODHTTPServer::Listener {
    Listener() {
        admission.OnPlaceFreed([freed = freed] { freed->Signal(); });
    }

    std::unique_ptr<HttpListener> socket;
    /// Callers that have not sent their request yet, and logins that wait for their turn.
    CallerAdmission admission;
    std::atomic<bool> closing = false; ///< the server stops
    LoginRoom logins{admission, [] { return WebBounds().waiting; }, [this] { return closing.load(); }};
    /// Callers whose address held all its places when they came, oldest first; only the accepting thread uses them.
    std::deque<Caller> held;
    std::shared_ptr<WakeEvent> freed = std::make_shared<WakeEvent>(); ///< a place was given up
    FailureTally refused; ///< callers turned away for want of a thread or of room
    std::shared_ptr<const TlsServerConfig> tls;
    bool refuseAll = false; ///< HTTPS without a certificate: every connection fails as its handshake would
    std::jthread thread;
};

void DefineWebSettings() {
    for (const Setting<bool>* setting :
         {&kHttpActive, &kHttpAddTar, &kHttpServerDecompress, &kHttpUseHttps, &kHttpTls11, &kHttpTls12, &kHttpTls13,
          &kHttpMailActive, &kHttpMailDynUrl, &kHttpMailFixUrl})
        Settings().DefSetting(*setting);
    Settings().DefSetting(kHttpPort);
    Settings().DefSetting(kHttpMaxUploadMB);
    Settings().DefSetting(kHttpSessionSpaceMB);
    Settings().DefSetting(kHttpSessionsPerUser);
    Settings().DefSetting(kHttpTemp);
    Settings().DefSetting(kHttpMailUrl);
}

THTTPServerConfig THTTPServerConfig::FromSettings() {
    THTTPServerConfig config;
    config.autoStartServer = Settings().Get(kHttpActive);
    config.port = Settings().Get(kHttpPort);
    config.httpBaseDir = DirMan().Decode("$ODET$").parent_path() / "share/qx5/http";
    const std::string temp = Settings().Get(kHttpTemp);
    config.tempDirRoot = DirMan().Decode(temp.empty() ? "%TEMP%\\QX5\\http" : temp);
    const std::string address = ListenAddress();
    config.listenAddress = address == "0.0.0.0" ? std::string() : address;
    config.uploads.maxUpload = std::int64_t{Settings().Get(kHttpMaxUploadMB)} << 20;
    config.uploads.userSpace = std::int64_t{Settings().Get(kHttpSessionSpaceMB)} << 20;
    config.sessionsPerUser = Settings().Get(kHttpSessionsPerUser);
    return config;
}

TODHTTPServer::TODHTTPServer(THTTPServerConfig config, std::function<void(TModuleController&)> registerModules)
    : config_(std::move(config)), operation_(SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "HTTP")),
      context_{config_.TemplateDir(), config_.tempDirRoot,    config_.sessionTimeOut, sessions_, modules_,
               operation_.Get(),      config_.sessionsPerUser},
      modules_(context_), httpSessions_(HttpSessionList::Limits{.timeOut = config_.sessionTimeOut},
                                        [this](const std::string& id, bool loggedIn) { SessionEnded(id, loggedIn); }),
      uploads_(config_.tempDirRoot, config_.uploads),
      expiry_(std::chrono::seconds(10), [this] { httpSessions_.ExpireIdle(); }) {
    if (registerModules)
        registerModules(modules_);
    else
        RegisterWebModules(modules_, context_);
    dispatcher_ = std::make_unique<TWebDispatcher>(
        context_, httpSessions_, TWebDispatcher::Config{config_.WWWRoot(), Settings().Get(kHttpUseHttps)});
    loopContext_ = std::make_unique<RequestLoopContext>(RequestLoopContext{
        httpSessions_, sessions_, *dispatcher_, config_.tempDirRoot, uploads_, Settings().Get(kHttpUseHttps)});
    expiry_.SetEnabled(true);
}

TODHTTPServer::~TODHTTPServer() {
    expiry_.SetEnabled(false);
    Stop();
    std::unique_lock lock(poolMutex_);
    ending_ = true;
    callWaiting_.notify_all();
    workerEnded_.wait(lock, [this] { return workers_ == 0; });
}

bool TODHTTPServer::Running() const {
    const std::scoped_lock lock(mutex_);
    return listener_ != nullptr;
}

int TODHTTPServer::Port() const {
    const std::scoped_lock lock(mutex_);
    return listener_ ? listener_->socket->Port() : 0;
}

std::shared_ptr<const TlsServerConfig> TODHTTPServer::ServerTls(bool& withoutCertificate) {
    withoutCertificate = false;
    if (!Settings().Get(kHttpUseHttps))
        return nullptr;
    std::optional<Certificate> own = CertDB().GetOwnCert(0, TCertUsage::cuAny, cert_item::kHttpClient, Now());
    if (!own) {
        SysWatch().Warning(Tr("HTTP Client: HTTPS enabled, but no valid certificates specified!"));
        withoutCertificate = true;
        return nullptr;
    }
    auto tls = std::make_shared<TlsServerConfig>(*own);
    CertDB().ExportChainToStore(*own, tls->chain, false);
    std::vector<int> versions;
    if (Settings().Get(kHttpTls11))
        versions.push_back(kTls11);
    if (Settings().Get(kHttpTls12))
        versions.push_back(kTls12);
    if (Settings().Get(kHttpTls13) || versions.empty())
        versions.push_back(kTls13);
    tls->minVersion = versions.front();
    tls->maxVersion = versions.back();
    tls->securityLevel0 = tls->minVersion < kTls12;
    SysWatch().Status(Format(Tr("HTTP Client: Server uses certificate \"%s\""), own->Subject().CommonName()), 1);
    return tls;
}

OperationScope TODHTTPServer::OnServerOperation() const {
    return SysWatch().TestIsParallelOpLinked(operation_.Get()) ? OperationScope()
                                                               : SysWatch().LinkParallelOp(operation_.Get());
}

void TODHTTPServer::SessionEnded(const std::string& sessionId, bool loggedIn) {
    sessions_.endSession(sessionId);
    // Only a session that logged in can have had a folder; looking for each guest's would cost every visit a look
    // into the file system, and leave the system a trace of each name it did not find.
    if (!loggedIn)
        return;
    try {
        RemoveSessionFolder(config_.tempDirRoot, sessionId);
    } catch (const std::exception& error) {
        const auto operation = OnServerOperation();
        SysWatch().Warning(Format(Tr("Error cleaning up HTTP temp dir: %s"), error.what()));
    }
}

void TODHTTPServer::Start() {
    if (!Settings().Get(kHttpActive) || Running())
        return;
    const auto operation = OnServerOperation();
    auto listener = std::make_unique<Listener>();
    try {
        listener->tls = ServerTls(listener->refuseAll);
        ClearServerTemp();
        config_.port = Settings().Get(kHttpPort);
        listener->socket = std::make_unique<HttpListener>(config_.listenAddress, config_.port);
        listener->socket->SetFaults(config_.faults);
    } catch (const EOSError& error) {
        SysWatch().Error(Format(Tr("HTTP Client: Error starting server: %s"),
                                error.Code() == EADDRINUSE
                                    ? TCPIPErrorToString(socket_error::kAddressInUse, config_.port)
                                    : std::string(error.what())));
        return;
    } catch (const std::exception& error) {
        SysWatch().Error(Format(Tr("HTTP Client: Error starting server: %s"), error.what()));
        return;
    }
    const int port = listener->socket->Port();
    Listener& running = *listener;
    {
        const std::scoped_lock lock(mutex_);
        listener_ = std::move(listener);
    }
    try {
        if (const int error = InjectedFault(config_.faults.get(), ListenerStep::StartThread))
            throw std::system_error(error, std::generic_category(), "thread");
        running.thread = std::jthread([this, &running](std::stop_token stop) { AcceptLoop(running, std::move(stop)); });
    } catch (const std::exception& error) {
        // Without the thread that takes its calls the server is not there at all, and says so.
        {
            const std::scoped_lock lock(mutex_);
            listener_.reset();
        }
        SysWatch().Error(Format(Tr("HTTP Client: Error creating server: %s"), error.what()));
        return;
    }
    const std::string shown = config_.listenAddress.empty() ? "127.0.0.1" : config_.listenAddress;
    SysWatch().Status(Format(Tr("HTTP Client: Server started: %s://%s:%d"),
                             running.tls || running.refuseAll ? "https" : "http", shown, port));
}

void TODHTTPServer::Stop() {
    std::unique_ptr<Listener> stopped;
    {
        const std::scoped_lock lock(mutex_);
        stopped = std::move(listener_);
    }
    if (!stopped)
        return;
    stopped->closing = true;
    stopped->thread.request_stop();
    stopped->thread = {};
    std::unique_lock lock(mutex_);
    for (HttpServerConnection* connection : connections_)
        connection->Cancel();
    connectionsDone_.wait(lock, [this] { return running_ == 0; });
    lock.unlock();
    httpSessions_.CloseAll();
    const auto operation = OnServerOperation();
    SysWatch().Status(Tr("HTTP server stopped"));
}

void TODHTTPServer::OptionsChanged() {
    const bool active = Settings().Get(kHttpActive);
    if (active && Running() && Settings().Get(kHttpPort) != config_.port)
        Stop();
    if (active)
        Start();
    else
        Stop();
}

void TODHTTPServer::AcceptLoop(Listener& listener, std::stop_token stop) {
    SetThreadName("QX5 - HTTP listener");
    const auto operation = SysWatch().BeginOperation("HTTP");
    ListenerBackoff backoff;
    while (!stop.stop_requested()) {
        try {
            AcceptCall(listener);
        } catch (const std::exception& error) {
            // Whatever fails here fails for this call only: the listener backs off and takes calls again.
            const Milliseconds wait = backoff.Failed();
            SysWatch().Error(Format("%s %s", Format(Tr("HTTP Client: The listener failed: %s"), error.what()),
                                    ListenerRestartText(wait)));
            SleepFor(wait, stop);
        }
    }
}

void TODHTTPServer::AcceptCall(Listener& listener) {
    Milliseconds wait = kAcceptWait;
    if (!listener.held.empty())
        wait = std::clamp(std::chrono::ceil<Milliseconds>(listener.held.front().deadline - SteadyNow()),
                          Milliseconds(1), kAcceptWait);
    FileDescriptor socket = listener.socket->Accept(wait, listener.freed.get());
    if (listener.freed->Clear() || (!listener.held.empty() && listener.held.front().deadline <= SteadyNow()))
        AdmitHeld(listener);
    if (!socket) {
        if (listener.socket->ShortageDueForReport())
            SysWatch().Warning(Format(Tr("Web connection failed: %s"), SysErrorMessage(EMFILE)));
        return;
    }
    Caller caller{.address = PeerAddress(socket.Get()), .deadline = SteadyNow() + kLoginDeadline};
    caller.socket = std::move(socket);
    // Callers who have not sent their request yet have places of their own, bounded per address, and all the
    // connections together no more than the server's share of descriptors; a thread is only for who is admitted.
    std::optional<Call> call;
    bool hold = false;
    {
        const std::scoped_lock lock(mutex_);
        const ListenerBounds bounds = WebBounds();
        if (const std::optional<AdmissionLimits> limits =
                WaitingLimits(bounds, static_cast<std::size_t>(running_), listener.admission)) {
            std::optional<CallerAdmission::Refusal> refusal;
            call = Admitted(listener, caller, *limits, refusal);
            // A caller from an office behind one address waits for its address's next place, and one that finds every
            // place taken (by logins that wait for their turn, say) for the next of all, while there is room; one whose
            // address has room, or that can take a place from a busier address, goes before those held.
            const std::size_t connections = static_cast<std::size_t>(running_) + listener.held.size();
            hold = refusal.has_value() && connections < bounds.connections;
            if (call && connections > bounds.connections && !listener.held.empty()) {
                listener.held.pop_front();
                listener.admission.CountTurnedAway();
            }
        }
    }
    if (hold) {
        listener.held.push_back(std::move(caller));
        return;
    }
    if (!call) {
        caller.socket.Close();
        listener.admission.CountTurnedAway();
        if (const std::optional<TurnedAway> report = listener.admission.DueForReport())
            SysWatch().Warning(TurnedAwayText(*report, "HTTP"));
        return;
    }
    std::vector<Call> calls;
    calls.push_back(std::move(*call));
    StartCalls(std::move(calls));
}

void TODHTTPServer::AdmitHeld(Listener& listener) {
    const SteadyTime now = SteadyNow();
    while (!listener.held.empty() && listener.held.front().deadline <= now) {
        // Its time for the request has passed while it waited for a place.
        listener.held.pop_front();
        listener.admission.CountTurnedAway();
    }
    std::vector<Call> calls;
    {
        const std::scoped_lock lock(mutex_);
        const ListenerBounds bounds = WebBounds();
        std::set<std::string> full;
        for (auto held = listener.held.begin(); held != listener.held.end();) {
            if (full.contains(held->address)) {
                ++held;
                continue;
            }
            std::optional<AdmissionLimits> limits =
                WaitingLimits(bounds, static_cast<std::size_t>(running_), listener.admission);
            if (!limits)
                break;
            limits->deadline = std::chrono::ceil<Milliseconds>(held->deadline - now);
            std::optional<CallerAdmission::Refusal> refusal;
            if (std::optional<Call> call = Admitted(listener, *held, *limits, refusal)) {
                calls.push_back(std::move(*call));
                held = listener.held.erase(held);
            } else if (refusal == CallerAdmission::Refusal::AddressFull) {
                full.insert(held->address);
                ++held;
            } else {
                break;
            }
        }
    }
    StartCalls(std::move(calls));
}

std::optional<TODHTTPServer::Call> TODHTTPServer::Admitted(Listener& listener, Caller& caller,
                                                           const AdmissionLimits& limits,
                                                           std::optional<CallerAdmission::Refusal>& refusal) {
    std::variant<AdmissionTicket, CallerAdmission::Refusal> taken = listener.admission.TryAdmit(caller.address, limits);
    if (const auto* refused = std::get_if<CallerAdmission::Refusal>(&taken)) {
        refusal = *refused;
        return std::nullopt;
    }
    ++running_;
    return Call{.socket = std::move(caller.socket),
                .admission = std::move(std::get<AdmissionTicket>(taken)),
                .tls = listener.tls,
                .refuse = listener.refuseAll,
                .deadline = caller.deadline,
                .logins = &listener.logins};
}

void TODHTTPServer::StartCalls(std::vector<Call> calls) {
    std::exception_ptr failure;
    for (Call& call : calls) {
        try {
            Hand(std::move(call));
        } catch (const std::exception&) {
            // The socket went with the thread that could not start.
            const std::scoped_lock lock(mutex_);
            --running_;
            connectionsDone_.notify_all();
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TODHTTPServer::Serve(Call call) {
    {
        // Below the server's operation, so that what the request's modules write reaches the transfer protocol.
        const auto server = OnServerOperation();
        const auto operation = SysWatch().BeginOperation("REQUEST");
        try {
            // A caller that was held for a place has the rest of its time for the request.
            const Milliseconds left =
                std::max(std::chrono::ceil<Milliseconds>(call.deadline - SteadyNow()), Milliseconds(1));
            HttpServerConnection connection(std::move(call.socket), call.refuse ? nullptr : call.tls,
                                            HttpServerLimits{.headDeadline = std::min(left, kLoginDeadline)});
            // A caller from an address that holds fewer places may take this one while no request has come.
            call.admission.OnEvictedUnlessArrived([&connection] { return connection.SendAway(); });
            connection.HoldAdmission(std::move(call.admission));
            bool serve = !call.refuse;
            {
                const std::scoped_lock lock(mutex_);
                if (!listener_)
                    serve = false; // stopping: the connection ends unanswered
                connections_.insert(&connection);
            }
            if (serve)
                ServeWebConnection(connection, *loopContext_, call.logins);
            const std::scoped_lock lock(mutex_);
            connections_.erase(&connection);
        } catch (const std::exception& error) {
            // The socket is closed. A caller who fails thousands of connections gets a line a minute.
            if (const std::optional<std::size_t> failures = failedConnections_.Count())
                SysWatch().Warning(Format("%s %s", Format(Tr("Web connection failed: %s"), error.what()),
                                          FailureTally::CountText(*failures)));
        }
    }
    const std::scoped_lock lock(mutex_);
    --running_;
    connectionsDone_.notify_all();
}

void TODHTTPServer::Hand(Call call) {
    lastCall_ = SteadyNow();
    {
        const std::scoped_lock lock(poolMutex_);
        if (waitingWorkers_ > calls_.size()) {
            calls_.push_back(std::move(call));
            callWaiting_.notify_one();
            return;
        }
        ++workers_;
    }
    try {
        if (const int error = InjectedFault(config_.faults.get(), ListenerStep::StartThread))
            throw std::system_error(error, std::generic_category(), "thread");
        std::thread([this, call = std::move(call)]() mutable { Work(std::move(call)); }).detach();
    } catch (const std::exception&) {
        // The call's socket went with the thread that could not start.
        const std::scoped_lock lock(poolMutex_);
        --workers_;
        workerEnded_.notify_all();
        throw;
    }
}

void TODHTTPServer::Work(Call call) {
    const auto called = [this] { return ending_ || !calls_.empty(); };
    while (true) {
        Serve(std::move(call));
        std::unique_lock lock(poolMutex_);
        if (ending_ || waitingWorkers_ >= config_.idleThreads)
            break;
        ++waitingWorkers_;
        if (!callWaiting_.wait_for(lock, kQuietBeforeRelease, called)) {
            // No call came for a second: this thread's arena gives back what its calls left at its top, and when
            // every thread waits, none serving a call, the arenas give back what lies inside them.
            const bool allRest = waitingWorkers_ == static_cast<std::size_t>(workers_);
            lock.unlock();
            ReleaseThreadArena();
            if (allRest)
                RestAfterCalls();
            lock.lock();
        }
        callWaiting_.wait_for(lock, kWorkerWait - kQuietBeforeRelease, called);
        --waitingWorkers_;
        if (calls_.empty())
            break;
        call = std::move(calls_.front());
        calls_.pop_front();
    }
    // The last that this thread does with the server: once it is told, the server may end.
    const std::scoped_lock lock(poolMutex_);
    --workers_;
    workerEnded_.notify_all();
}

void TODHTTPServer::RestAfterCalls() {
    const SteadyTime now = SteadyNow();
    const SteadyTime call = lastCall_.load();
    // Not amid calls that come one after another, which the walk would hold up; once after each run of calls.
    if (now - call < kQuietBeforeRelease)
        return;
    SteadyTime last = lastRelease_.load();
    if (last > call || !lastRelease_.compare_exchange_strong(last, now))
        return;
    // A page of a long EDI list takes tens of megabytes, which the allocator would else keep for good.
    ReleaseFreedMemory();
}

std::size_t TODHTTPServer::WaitingThreads() {
    const std::scoped_lock lock(poolMutex_);
    return waitingWorkers_;
}

void TODHTTPServer::ClearServerTemp() {
    const std::string temp = config_.tempDirRoot.string();
    if (config_.httpBaseDir.string().starts_with(temp) || config_.TemplateDir().string().starts_with(temp)) {
        SysWatch().Warning(Tr("HTTP temp dir NOT cleaned!"), 1);
        return;
    }
    try {
        ClearSessionFolders(config_.tempDirRoot);
        SysWatch().Status(Tr("HTTP temp dir cleaned."), 1);
    } catch (const std::exception& error) {
        SysWatch().Status(Format(Tr("Error cleaning up HTTP temp dir: %s"), error.what()), 1);
    }
}

TODHTTPServer* HTTPServer() {
    return theServer;
}

void RegisterWeb(Services& services) {
    auto server = std::make_shared<std::unique_ptr<TODHTTPServer>>();
    auto engineModule = std::make_shared<ModuleRegistration>();
    services.AtEnd([server, engineModule] {
        engineModule->ReleaseModule();
        theServer = nullptr;
        server->reset();
    });
    const auto callback = [server, engineModule](InitMode mode) {
        if (mode == InitMode::INITMODE_INIT) {
            DefineWebSettings();
            if (auto* patterns = FindService<IProtocolPatterns>())
                patterns->AddPattern("*|HTTP|*");
            ClientServerMessages().Start();
            try {
                *server = std::make_unique<TODHTTPServer>(THTTPServerConfig::FromSettings());
                theServer = server->get();
                (*server)->Start();
            } catch (const std::exception& error) {
                SysWatch().Error(Format(Tr("HTTP server initialization error: %s"), error.what()));
                throw;
            }
            TRegisterModule module{.name = "HTTP server"};
            module.OnOptionsChange = [server] {
                if (*server)
                    (*server)->OptionsChanged();
            };
            *engineModule = OdetteInterface().RegisterModule(std::move(module));
        } else if (mode == InitMode::INITMODE_FINALIZE) {
            engineModule->ReleaseModule();
            theServer = nullptr;
            server->reset();
        }
        return true;
    };
    OdetteInit().RegisterInitProc("HTTPServer", TZazadiZAInitState::oisRegLoaded, callback,
                                  {"REMOTEUSER", "QX5MONITOR"}, TZazadiZAInitState::oisCloseMain);
    RegisterMonitorModule();
}

} // namespace qx5
