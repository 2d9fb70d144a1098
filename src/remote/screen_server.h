#pragma once

#include "common/screens/screen_interface.h"
#include "platform/net/blocking_tcp.h"
#include "platform/net/caller_admission.h"
#include "platform/net/failure_tally.h"
#include "platform/net/listener_faults.h"
#include "remote/wire.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace qx5 {

/// The stream of a request, read by the function that it is for. What the function leaves is drained afterwards.
class RequestStream {
public:
    RequestStream(Source& socket, std::int64_t size) : socket_(socket), left_(size), size_(size) {}

    std::int64_t Size() const { return size_; }
    /// Copies it all into `sink`; a failing sink stops the copy and throws, the rest is drained by the server.
    void CopyTo(Sink& sink);
    void Drain();

private:
    Source& socket_;
    std::int64_t left_;
    std::int64_t size_;
};

/// What a function learns of the remote connection it is called on.
class IRemoteConnection : public IConnection {
public:
    /// The user who logged in on it; empty without a login.
    virtual std::string User() const = 0;
    /// The address of the client's machine.
    virtual const std::string& Peer() const = 0;
};

/// One call of a function: the request, which the function turns into its result.
struct RemoteCall {
    WireMessage& message;
    IRemoteConnection& connection;
    RequestStream* upload = nullptr;  ///< null when the request carries no stream
    std::unique_ptr<Source> download; ///< a result stream, sent after the lock is left
    std::int64_t downloadSize = 0;
};

/// A function module of the remote interface. Unlike a screen's module it sees the whole message, with its data
/// block and its stream.
class TRemoteModule {
public:
    virtual ~TRemoteModule() = default;
    /// False when it did not handle the function, which the client is told by an empty reply.
    virtual bool DoFunction(RemoteCall& call) = 0;
};

/// The request server on port P and the event server on port P + 1, one thread per connection. Function modules
/// are registered by name; module 0, "SYSTEM", finds modules, subscribes event connections to them and logs in.
///
/// Callers that have not logged in yet (or, on the event port, not named their connection) have places of their
/// own, bounded in all and per address, and a deadline for it; a caller who finds no place is closed before it
/// costs a thread. No failure of a listener or of a connection's thread ends the program: a listener reports it,
/// backs off and takes calls again.
///
/// Locks: `sync_` guards the connection list and the callbacks; each event connection's queue has its own lock,
/// taken after `sync_` and never the other way.
class TScreenServer {
public:
    /// What the authentication says of a login. Code 0 accepts it; any other code is returned to the client, which
    /// stays in the login phase.
    struct LoginVerdict {
        LoginVerdict(int code = 0, std::string refusal = {}) : code(code), refusal(std::move(refusal)) {}
        int code;
        /// When set, no password was judged (the users cannot be read): the client gets this text in place of the
        /// user name, and the address is not charged with a failure.
        std::string refusal;
    };
    using Authentication =
        std::function<LoginVerdict(const std::string& user, const std::string& password, bool force)>;
    using ConnectEvent = std::function<void(int connectionId, const std::string& user)>;
    using DisconnectEvent = std::function<void(int connectionId)>;

    /// How many events may wait for a client that does not read them; beyond, its event connection is closed.
    static constexpr std::size_t kEventQueueLimit = 4096;

    /// Listens only once the authentication is known, so that no connection slips in without one. An empty one
    /// lets every client in. Throws `ESocketError` when it cannot listen. `faults` are a test's.
    TScreenServer(int port, Authentication authentication, std::shared_ptr<ListenerFaults> faults = nullptr);
    ~TScreenServer();
    TScreenServer(const TScreenServer&) = delete;
    TScreenServer& operator=(const TScreenServer&) = delete;

    /// Register modules before the first client calls.
    int AddModule(std::string name, TRemoteModule& module);
    void SetConnectionEvent(ConnectEvent event);
    void SetDisconnectionEvent(DisconnectEvent event);
    void DisconnectClient(int connectionId);

    /// Queues the event to that connection when it has subscribed to the module; with -1 to every subscriber.
    /// Never waits for a client.
    void DoEvent(const WireMessage& event, int connectionId);
    void SimpleEvent(int module, int function);

    int Port() const { return port_; }
    /// Stops listening and ends every connection; waits for their threads.
    void CloseServer();

private:
    class Connection;
    class EventConnection;

    /// What one listener has: its socket, the places of the callers that have not logged in, its reports.
    struct ListenPort {
        ListenPort(int port, bool events);
        TcpListener listener;
        bool events = false;
        CallerAdmission admission;
        FailureTally failures;
    };

    void AcceptLoop(ListenPort& port, std::stop_token stop);
    /// Takes one call, if one comes, and starts its thread.
    void AcceptCall(ListenPort& port, std::stop_token stop);
    /// Reports a failure of a listener with the port it listens on, at most once a minute for failures that repeat.
    void ReportListenerFault(ListenPort& port, const std::string& text);
    void Serve(std::shared_ptr<Connection> connection);
    void ServeEvents(FileDescriptor socket, std::string peer, AdmissionTicket admission);
    bool LoginPhase(Connection& connection);
    void RequestLoop(Connection& connection);
    /// Runs a function of "SYSTEM"; a login's verdict goes to `verdict`.
    bool RunSystem(RemoteCall& call, Connection& connection, LoginVerdict* verdict = nullptr);
    void StartThread(std::function<void()> body);
    std::shared_ptr<Connection> FindConnection(int id);
    /// A connection id that no connection has, drawn at random so that nobody can guess another client's; under
    /// `sync_`.
    int UnusedIdLocked() const;

    const Authentication authentication_;
    const std::shared_ptr<ListenerFaults> faults_;
    std::unique_ptr<ListenPort> requests_;
    std::unique_ptr<ListenPort> events_;
    int port_ = 0;

    std::mutex sync_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::pair<std::string, TRemoteModule*>> modules_; ///< position = module id; 0 is "SYSTEM"
    std::vector<ConnectEvent> onConnect_;
    std::vector<DisconnectEvent> onDisconnect_;
    bool closing_ = false;

    std::mutex threadsMutex_;
    std::condition_variable threadsDone_;
    int runningThreads_ = 0;
    std::vector<std::jthread> acceptors_;
};

} // namespace qx5
